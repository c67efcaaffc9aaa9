// What the news service reads without opening articles: the overview fields
// of every message (taken once, at import), when each message arrived and
// when each group was made. The store keeps it in the same transaction as
// the articles; a store from before this index gets it built once when it
// is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "server/sqlite_db.h"

namespace tarnvel {

// The overview fields of one message, with tabs, CRs, LFs and NULs turned
// into blanks so that each fits one field of an overview line.
struct OverviewFields {
  std::string subject;
  std::string from;
  std::string date;
  std::string message_id;
  std::string references;
  int64_t bytes = 0;  // the stored size
  int64_t lines = 0;  // lines of the body
};

// A header value as an overview field: blanks around it dropped, tabs, CRs,
// LFs and NULs made blanks.
std::string OverviewFieldText(std::string_view value);

// Reads the fields from a message's header and counts its body.
OverviewFields MakeOverview(std::string_view text, std::string_view message_id);

struct OverviewLine {
  int32_t number = 0;
  OverviewFields fields;
};

class NewsIndex {
 public:
  // Opens the index; a store written before the index existed gets it
  // built here, in one transaction: every message its overview and the
  // arrival time `now`, every group the creation time `now`.
  NewsIndex(SqliteDb& db, int64_t now);

  // How many articles were indexed when the store was opened; nothing when
  // the store had its index already (or was new).
  std::optional<int64_t> built_at_open() const { return built_at_open_; }

  // Inside the store's import or delete transaction.
  void AddMessage(int64_t message, std::string_view text, std::string_view message_id,
                  int64_t now);
  void AddGroup(int64_t group_id, int64_t now);
  void RemoveMessage(int64_t message);

  // Up to `limit` overview lines of the group's articles numbered `from` to
  // `to`, by ascending number.
  std::vector<OverviewLine> Overview(int64_t group_id, int64_t from, int64_t to, int64_t limit);
  // Up to `limit` article numbers of the group from `from` to `to`.
  std::vector<int32_t> Numbers(int64_t group_id, int64_t from, int64_t to, int64_t limit);
  // The highest article number below `before`.
  std::optional<int32_t> NumberBefore(int64_t group_id, int64_t before);

  // Seconds since the epoch; 0 for an unknown group.
  int64_t GroupCreated(int64_t group_id);
  // The Message-IDs of the articles that arrived at `since` or later in one
  // of `groups`, each once, in arrival order.
  std::vector<std::string> MessageIdsSince(int64_t since,
                                           const std::unordered_set<int64_t>& groups);

 private:
  std::optional<int64_t> built_at_open_;
  Statement insert_overview_;
  Statement insert_group_;
  Statement delete_overview_;
  Statement overview_;
  Statement numbers_;
  Statement number_before_;
  Statement group_created_;
  Statement since_;
};

}  // namespace tarnvel
