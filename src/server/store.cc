#include "server/store.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "server/group_names.h"
#include "server/store_error.h"

namespace tarnvel {
namespace {

// Runs before any statement is prepared: the tables must exist by then.
SqliteDb& Prepared(SqliteDb& db) {
  // NORMAL keeps every commit across a killed process (the log is written
  // before a commit returns); only a power loss may take the last commits,
  // and ControlFlush syncs for that.
  //
  // One server owns a store (quorbeld holds a lock file for that), so the
  // database is locked exclusively: set before the first WAL access, SQLite
  // then keeps its WAL index in memory and takes no file lock per read,
  // which would otherwise cost several system calls per call.
  //
  // The database file is read through a memory map: an article is then
  // copied once, from the map, instead of being read into SQLite's page
  // cache by a system call first (half the server's time in a grep went to
  // that). SQLite caps the map at what it was built for.
  db.Exec(
      "PRAGMA locking_mode=EXCLUSIVE;"
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "PRAGMA mmap_size=68719476736;"
      "PRAGMA temp_store=MEMORY;"
      "PRAGMA cache_size=-16384;"
      "PRAGMA wal_autocheckpoint=8192;"
      "CREATE TABLE IF NOT EXISTS groups("
      "  id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE, next_number INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS messages("
      "  id INTEGER PRIMARY KEY, message_id BLOB NOT NULL, text BLOB NOT NULL);"
      "CREATE INDEX IF NOT EXISTS messages_by_mid ON messages(message_id);"
      "CREATE TABLE IF NOT EXISTS articles("
      "  group_id INTEGER NOT NULL, number INTEGER NOT NULL, message INTEGER NOT NULL,"
      "  PRIMARY KEY(group_id, number)) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS articles_by_message ON articles(message);"
      "CREATE TABLE IF NOT EXISTS history(message_id BLOB PRIMARY KEY) WITHOUT ROWID;");
  return db;
}

}  // namespace

Store::Store(const std::filesystem::path& db_file)
    : db_(db_file),
      savepoint_(Prepared(db_), "SAVEPOINT one_import"),
      release_(db_, "RELEASE one_import"),
      insert_group_(db_, "INSERT INTO groups(name, next_number) VALUES(?, 1)"),
      next_number_(db_, "SELECT next_number FROM groups WHERE id = ?"),
      bump_number_(db_, "UPDATE groups SET next_number = next_number + 1 WHERE id = ?"),
      insert_message_(db_, "INSERT INTO messages(message_id, text) VALUES(?, ?)"),
      insert_article_(db_, "INSERT INTO articles(group_id, number, message) VALUES(?, ?, ?)"),
      history_has_(db_, "SELECT 1 FROM history WHERE message_id = ?"),
      history_add_(db_, "INSERT OR IGNORE INTO history(message_id) VALUES(?)"),
      range_(db_,
             "SELECT (SELECT COUNT(*) FROM articles WHERE group_id = ?1),"
             " (SELECT MIN(number) FROM articles WHERE group_id = ?1),"
             " (SELECT MAX(number) FROM articles WHERE group_id = ?1),"
             " (SELECT next_number FROM groups WHERE id = ?1)"),
      text_(db_,
            "SELECT m.text FROM articles a JOIN messages m ON m.id = a.message"
            " WHERE a.group_id = ? AND a.number = ?"),
      locate_(db_,
              "SELECT a.group_id, a.number FROM messages m JOIN articles a ON a.message = m.id"
              " WHERE m.message_id = ? ORDER BY a.group_id, a.number LIMIT 1"),
      messages_by_mid_(db_, "SELECT id FROM messages WHERE message_id = ?"),
      delete_articles_(db_, "DELETE FROM articles WHERE message = ?"),
      delete_message_(db_, "DELETE FROM messages WHERE id = ?"),
      total_(db_, "SELECT COUNT(*) FROM articles"),
      news_index_(db_, std::time(nullptr)) {
  LoadGroups();
  MergeCaselessTwins();
}

void Store::LoadGroups() {
  Statement all(db_, "SELECT id, name FROM groups ORDER BY id");
  groups_.clear();
  group_ids_.clear();
  while (all.Step()) AddGroup(Group{all.Int(0), all.Blob(1)});
}

void Store::AddGroup(Group group) {
  group_ids_.emplace(GroupKey(group.name), group.id);
  groups_.push_back(std::move(group));
}

const std::string& Store::NameOf(int64_t group_id) const {
  static const std::string kNone;
  const auto found = std::lower_bound(groups_.begin(), groups_.end(), group_id,
                                      [](const Group& g, int64_t id) { return g.id < id; });
  return found != groups_.end() && found->id == group_id ? found->name : kNone;
}

std::optional<int64_t> Store::FindGroup(std::string_view name) const {
  const auto found = group_ids_.find(GroupKey(name));
  if (found == group_ids_.end()) return std::nullopt;
  return found->second;
}

ArticleRange Store::Range(int64_t group_id) {
  StatementUse use(range_);
  use->Bind(1, group_id);
  ArticleRange range;
  if (!use->Step()) return range;
  const int64_t next = use->Int(3);
  range.count = use->Int(0);
  if (use->IsNull(1)) {
    range.min = static_cast<int32_t>(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
    range.max = static_cast<int32_t>(next - 1);
  } else {
    range.min = static_cast<int32_t>(use->Int(1));
    range.max = static_cast<int32_t>(use->Int(2));
  }
  return range;
}

std::optional<std::string> Store::ArticleText(int64_t group_id, int64_t number) {
  StatementUse use(text_);
  use->Bind(1, group_id).Bind(2, number);
  if (!use->Step()) return std::nullopt;
  return use->Blob(0);
}

bool Store::KnowsMessageId(std::string_view message_id) {
  StatementUse use(history_has_);
  use->BindBlob(1, message_id);
  return use->Step();
}

Store::Batch::Batch(Store& store) : store_(store), transaction_(store.db_) { store_.in_batch_ = true; }

Store::Batch::~Batch() {
  store_.in_batch_ = false;
  // Groups made by imports that were rolled back must not stay listed.
  if (transaction_.open()) {
    transaction_.Rollback();
    store_.LoadGroups();
  }
}

bool Store::Batch::Lost() const { return sqlite3_get_autocommit(store_.db_.get()) != 0; }

void Store::Batch::Commit() {
  try {
    transaction_.Commit();
  } catch (...) {
    store_.in_batch_ = false;
    transaction_.Rollback();
    store_.LoadGroups();
    throw;
  }
  store_.in_batch_ = false;
}

void Store::Import(std::string_view text, std::string_view message_id,
                   const std::vector<std::string>& groups) {
  try {
    if (in_batch_) {
      Savepoint savepoint(db_, savepoint_, release_);
      ImportRows(text, message_id, groups);
      savepoint.Release();
    } else {
      Transaction transaction(db_);
      ImportRows(text, message_id, groups);
      transaction.Commit();
    }
  } catch (...) {
    // The groups the import made are gone with it.
    LoadGroups();
    throw;
  }
}

// Groups it makes join the list at once, so that the next import of a
// batch finds them; a rollback reloads the list.
void Store::ImportRows(std::string_view text, std::string_view message_id,
                       const std::vector<std::string>& groups) {
  insert_message_.BindBlob(1, message_id).BindBlob(2, text).Run();
  const int64_t message = sqlite3_last_insert_rowid(db_.get());
  const int64_t now = std::time(nullptr);
  news_index_.AddMessage(message, text, message_id, now);
  for (const std::string& name : groups) {
    std::optional<int64_t> group_id = FindGroup(name);
    if (!group_id) {
      insert_group_.BindBlob(1, name).Run();
      group_id = sqlite3_last_insert_rowid(db_.get());
      AddGroup(Group{*group_id, name});
      news_index_.AddGroup(*group_id, now);
    }
    int64_t number;
    {
      StatementUse use(next_number_);
      use->Bind(1, *group_id);
      if (!use->Step()) db_.Fail("group row missing");
      number = use->Int(0);
    }
    if (number > std::numeric_limits<int32_t>::max())
      throw EStoreError("No article number left in group " + name);
    insert_article_.Bind(1, *group_id).Bind(2, number).Bind(3, message).Run();
    bump_number_.Bind(1, *group_id).Run();
  }
  history_add_.BindBlob(1, message_id).Run();
}

std::optional<ArticleLocation> Store::Locate(std::string_view message_id) {
  StatementUse use(locate_);
  use->BindBlob(1, message_id);
  if (!use->Step()) return std::nullopt;
  const int64_t group_id = use->Int(0);
  ArticleLocation location;
  location.number = static_cast<int32_t>(use->Int(1));
  location.group = NameOf(group_id);
  return location;
}

bool Store::DeleteByMessageId(std::string_view message_id) {
  std::vector<int64_t> messages;
  {
    StatementUse use(messages_by_mid_);
    use->BindBlob(1, message_id);
    while (use->Step()) messages.push_back(use->Int(0));
  }
  if (messages.empty()) return false;
  Transaction transaction(db_);
  bool removed = false;
  for (const int64_t message : messages) {
    delete_articles_.Bind(1, message).Run();
    removed = removed || sqlite3_changes(db_.get()) > 0;
    delete_message_.Bind(1, message).Run();
    news_index_.RemoveMessage(message);
  }
  transaction.Commit();
  return removed;
}

int64_t Store::TotalArticles() {
  StatementUse use(total_);
  return use->Step() ? use->Int(0) : 0;
}

void Store::Flush() { db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)"); }

}  // namespace tarnvel
