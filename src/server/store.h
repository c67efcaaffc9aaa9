// The newsgroup store on SQLite (WAL): groups in creation order, articles
// numbered per group from 1 without reuse, message texts kept byte for byte,
// and the history of every Message-ID ever taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/news_index.h"
#include "server/sqlite_db.h"

namespace tarnvel {

struct ArticleRange {
  int64_t count = 0;
  int32_t min = 1;  // an empty group: the next number
  int32_t max = 0;  // an empty group: the next number - 1
};

struct ArticleLocation {
  std::string group;
  int32_t number = 0;
};

class Store {
 public:
  explicit Store(const std::filesystem::path& db_file);

  // Groups by creation order; the index runs from 0. A group is found by its
  // name with ASCII case ignored and keeps the spelling it was made with.
  size_t GroupCount() const { return groups_.size(); }
  const std::string& GroupName(size_t index) const { return groups_[index].name; }
  std::optional<int64_t> FindGroup(std::string_view name) const;
  const std::string& NameOf(int64_t group_id) const;

  // What opening the store changed: a line for each pair of groups that an
  // older store held under names differing only in case, merged into the
  // first.
  const std::vector<std::string>& opening_notes() const { return opening_notes_; }

  ArticleRange Range(int64_t group_id);
  // The stored text, or nothing when the group has no such article.
  std::optional<std::string> ArticleText(int64_t group_id, int64_t number);

  bool KnowsMessageId(std::string_view message_id);
  // Stores `text` under `message_id` in each group of `groups`, creating
  // the groups that do not exist yet, and records the Message-ID in the
  // history: all of it or nothing. Outside a batch it returns after its own
  // commit; inside one it is final when the batch commits.
  void Import(std::string_view text, std::string_view message_id,
              const std::vector<std::string>& groups);

  // One transaction for the imports made while it lives: a run of imports
  // costs one commit. Ends in a rollback unless committed; an import that
  // fails inside it takes back only itself.
  class Batch {
   public:
    explicit Batch(Store& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void Commit();
    // True when the store took the whole transaction back after a failure
    // (a full disk, say): nothing of it will be stored.
    bool Lost() const;

   private:
    Store& store_;
    Transaction transaction_;
  };

  // Where the article stands (first group by creation order).
  std::optional<ArticleLocation> Locate(std::string_view message_id);
  // Removes the article from every group; the history keeps its Message-ID.
  bool DeleteByMessageId(std::string_view message_id);

  int64_t TotalArticles();
  // Overview data, arrival and creation times for the news service.
  NewsIndex& news_index() { return news_index_; }
  // Writes the log into the database file and syncs it.
  void Flush();

 private:
  struct Group {
    int64_t id;
    std::string name;
  };

  void ImportRows(std::string_view text, std::string_view message_id,
                  const std::vector<std::string>& groups);
  void LoadGroups();
  void AddGroup(Group group);
  void MergeCaselessTwins();

  SqliteDb db_;
  bool in_batch_ = false;
  std::vector<Group> groups_;  // ascending id = creation order
  std::unordered_map<std::string, int64_t> group_ids_;  // by GroupKey; the first group of a key
  std::vector<std::string> opening_notes_;
  Statement savepoint_;
  Statement release_;
  Statement insert_group_;
  Statement next_number_;
  Statement bump_number_;
  Statement insert_message_;
  Statement insert_article_;
  Statement history_has_;
  Statement history_add_;
  Statement range_;
  Statement text_;
  Statement locate_;
  Statement messages_by_mid_;
  Statement delete_articles_;
  Statement delete_message_;
  Statement total_;
  NewsIndex news_index_;
};

}  // namespace tarnvel
