/*
 * Keeps the news overview in SQLite, beside the articles: one overview row per message, holding
 * its header fields, size, body line count and arrival time, and one creation time per group. The
 * constructor first builds these tables for a store that lacks them, then prepares every statement
 * it will reuse. AddMessage, AddGroup and RemoveMessage write inside the caller's transaction.
 * Overview, Numbers, NumberBefore, GroupCreated and MessageIdsSince read it back. MakeOverview
 * turns a message text into the stored fields, both at import and during the one-time build.
 */
#include "server/news_index.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/message_header.h"

namespace tarnvel {
namespace {

// The index on arrived serves the since_ query, which selects and sorts overview rows by arrival
// time.
constexpr char kSchema[] =
    "CREATE TABLE overview("
    "  message INTEGER PRIMARY KEY, subject BLOB NOT NULL, author BLOB NOT NULL,"
    "  date BLOB NOT NULL, message_id BLOB NOT NULL, refs BLOB NOT NULL,"
    "  bytes INTEGER NOT NULL, lines INTEGER NOT NULL, arrived INTEGER NOT NULL);"
    "CREATE INDEX overview_by_arrival ON overview(arrived);"
    "CREATE TABLE group_times(group_id INTEGER PRIMARY KEY, created INTEGER NOT NULL);";

// OR REPLACE makes a second insert for the same message replace its row instead of failing on the
// primary key; the build and AddMessage share this text.
constexpr char kInsertOverview[] =
    "INSERT OR REPLACE INTO overview(message, subject, author, date, message_id, refs,"
    " bytes, lines, arrived) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Step yields a row only when sqlite_master lists a table named overview.
bool HasOverviewTable(SqliteDb& db) {
  Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'overview'");
  const bool found = query.Step();
  query.Reset();
  return found;
}

// Parameter numbers follow the column order of kInsertOverview; each Bind returns the statement,
// so the calls chain.
void BindOverview(Statement& insert, int64_t message, const OverviewFields& fields,
                  int64_t arrived) {
  insert.Bind(1, message)
      .BindBlob(2, fields.subject)
      .BindBlob(3, fields.from)
      .BindBlob(4, fields.date)
      .BindBlob(5, fields.message_id)
      .BindBlob(6, fields.references)
      .Bind(7, fields.bytes)
      .Bind(8, fields.lines)
      .Bind(9, arrived);
}

// Makes the tables of a store that lacks them and indexes what it holds, in
// one transaction: a server killed half-way leaves the store as it was, and
// the next start builds again. Nothing when the store had its index.
std::optional<int64_t> CreateIndex(SqliteDb& db, int64_t now) {
  // An indexed store costs this one query and opens no transaction.
  if (HasOverviewTable(db)) return std::nullopt;
  Transaction transaction(db);
  db.Exec(kSchema);
  {
    // Every group already present gets `now` as its creation time.
    Statement groups(db, "INSERT INTO group_times(group_id, created) SELECT id, ? FROM groups");
    groups.Bind(1, now).Run();
  }
  // sqlite3_changes reports the rows written by the latest statement, the group_times insert, so
  // this tells whether the groups table had any rows.
  const bool had_groups = sqlite3_changes(db.get()) > 0;
  int64_t count = 0;
  {
    // Column 1 is the stored Message-ID and column 2 the text; MakeOverview takes them as (text,
    // message_id).
    Statement messages(db, "SELECT id, message_id, text FROM messages ORDER BY id");
    Statement insert(db, kInsertOverview);
    while (messages.Step()) {
      // Bound blobs are not copied: the fields must outlive the insert.
      const OverviewFields fields = MakeOverview(messages.Blob(2), messages.Blob(1));
      BindOverview(insert, messages.Int(0), fields, now);
      insert.Run();
      ++count;
    }
    messages.Reset();
  }
  transaction.Commit();
  // A store with neither groups nor messages counts as new and reports no build. With three groups
  // and no messages the result is 0.
  if (count == 0 && !had_groups) return std::nullopt;  // a new store
  return count;
}

// `first` is the column of the subject; Overview passes 1 because column 0 holds the article
// number. The order must match the SELECT in overview_.
OverviewFields ReadOverview(const Statement& row, int first) {
  OverviewFields fields;
  fields.subject = row.Blob(first);
  fields.from = row.Blob(first + 1);
  fields.date = row.Blob(first + 2);
  fields.message_id = row.Blob(first + 3);
  fields.references = row.Blob(first + 4);
  fields.bytes = row.Int(first + 5);
  fields.lines = row.Int(first + 6);
  return fields;
}

}  // namespace

// Replacement is one for one, so the trimmed length is kept: "a\tb" becomes "a b".
std::string OverviewFieldText(std::string_view value) {
  std::string text(TrimBlanks(value));
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return c == '\t' || c == '\r' || c == '\n' || c == '\0'; }, ' ');
  return text;
}

// Only the first occurrence of each field is kept, because take fills a slot only while it is
// empty. A field the header lacks becomes an empty string, and bytes counts the whole text, header
// included.
OverviewFields MakeOverview(std::string_view text, std::string_view message_id) {
  OverviewFields fields;
  const auto take = [](std::optional<std::string>& slot, const HeaderField& field,
                       std::string_view name) {
    if (!slot && SameHeaderName(field.name, name)) slot = field.value;
  };
  std::optional<std::string> subject, from, date, references;
  for (const HeaderField& field : ReadHeaderFields(text)) {
    take(subject, field, "Subject");
    take(from, field, "From");
    take(date, field, "Date");
    take(references, field, "References");
  }
  fields.subject = OverviewFieldText(subject.value_or(""));
  fields.from = OverviewFieldText(from.value_or(""));
  fields.date = OverviewFieldText(date.value_or(""));
  fields.message_id = OverviewFieldText(message_id);
  fields.references = OverviewFieldText(references.value_or(""));
  fields.bytes = static_cast<int64_t>(text.size());

  // Per the comment below, the body view starts at the empty line. For "Subject: x\r\n\r\nab\ncd"
  // that line is dropped, leaving "ab\ncd": one LF plus an unterminated last line gives 2. Without
  // an empty line, lines stays 0.
  const std::optional<size_t> header = HeaderLength(text);
  if (header) {
    std::string_view body = text.substr(*header);
    // If no LF follows, find gives npos, npos + 1 wraps to 0, and nothing is removed.
    body.remove_prefix(std::min(body.size(), body.find('\n') + 1));  // the empty line
    fields.lines = std::count(body.begin(), body.end(), '\n');
    // A last line without a line end still counts.
    if (!body.empty() && body.back() != '\n') ++fields.lines;
  }
  return fields;
}

// built_at_open_ is declared first, so CreateIndex runs before any statement is prepared; SQLite
// refuses to prepare a statement that names a table that does not yet exist. In overview_, the
// LEFT JOIN still lists an article that has no overview row, with empty fields and zero counts. In
// since_, a message filed in several groups yields one row per group.
NewsIndex::NewsIndex(SqliteDb& db, int64_t now)
    : built_at_open_(CreateIndex(db, now)),
      insert_overview_(db, kInsertOverview),
      insert_group_(db, "INSERT OR REPLACE INTO group_times(group_id, created) VALUES(?, ?)"),
      delete_overview_(db, "DELETE FROM overview WHERE message = ?"),
      overview_(db,
                "SELECT a.number, IFNULL(o.subject, ''), IFNULL(o.author, ''),"
                " IFNULL(o.date, ''), IFNULL(o.message_id, ''), IFNULL(o.refs, ''),"
                " IFNULL(o.bytes, 0), IFNULL(o.lines, 0)"
                " FROM articles a LEFT JOIN overview o ON o.message = a.message"
                " WHERE a.group_id = ?1 AND a.number BETWEEN ?2 AND ?3"
                " ORDER BY a.number LIMIT ?4"),
      numbers_(db,
               "SELECT number FROM articles WHERE group_id = ?1 AND number BETWEEN ?2 AND ?3"
               " ORDER BY number LIMIT ?4"),
      number_before_(db,
                     "SELECT MAX(number) FROM articles WHERE group_id = ?1 AND number < ?2"),
      group_created_(db, "SELECT created FROM group_times WHERE group_id = ?"),
      since_(db,
             "SELECT a.group_id, o.message, o.message_id FROM overview o"
             " JOIN articles a ON a.message = o.message"
             " WHERE o.arrived >= ? ORDER BY o.arrived, o.message") {}

// Because the insert replaces, importing a message again gives it fresh fields and the new arrival
// time.
void NewsIndex::AddMessage(int64_t message, std::string_view text, std::string_view message_id,
                           int64_t now) {
  const OverviewFields fields = MakeOverview(text, message_id);
  BindOverview(insert_overview_, message, fields, now);
  insert_overview_.Run();
}

// Adding a group that already exists resets its creation time to `now`.
void NewsIndex::AddGroup(int64_t group_id, int64_t now) {
  insert_group_.Bind(1, group_id).Bind(2, now).Run();
}

void NewsIndex::RemoveMessage(int64_t message) { delete_overview_.Bind(1, message).Run(); }

std::vector<OverviewLine> NewsIndex::Overview(int64_t group_id, int64_t from, int64_t to,
                                              int64_t limit) {
  std::vector<OverviewLine> lines;
  StatementUse use(overview_);
  use->Bind(1, group_id).Bind(2, from).Bind(3, to).Bind(4, limit);
  while (use->Step())
    lines.push_back({static_cast<int32_t>(use->Int(0)), ReadOverview(*use, 1)});
  return lines;
}

std::vector<int32_t> NewsIndex::Numbers(int64_t group_id, int64_t from, int64_t to,
                                        int64_t limit) {
  std::vector<int32_t> numbers;
  StatementUse use(numbers_);
  use->Bind(1, group_id).Bind(2, from).Bind(3, to).Bind(4, limit);
  while (use->Step()) numbers.push_back(static_cast<int32_t>(use->Int(0)));
  return numbers;
}

// MAX over no rows still returns one row holding NULL, so the NULL check is what yields nothing
// when no earlier article exists.
std::optional<int32_t> NewsIndex::NumberBefore(int64_t group_id, int64_t before) {
  StatementUse use(number_before_);
  use->Bind(1, group_id).Bind(2, before);
  if (!use->Step() || use->IsNull(0)) return std::nullopt;
  return static_cast<int32_t>(use->Int(0));
}

int64_t NewsIndex::GroupCreated(int64_t group_id) {
  StatementUse use(group_created_);
  use->Bind(1, group_id);
  // A group with no row reads as 0.
  return use->Step() ? use->Int(0) : 0;
}

// The group filter runs here rather than in SQL. `seen` is keyed by the message row, so a message
// cross-posted to two of the requested groups is listed once, at its first row in arrival order.
std::vector<std::string> NewsIndex::MessageIdsSince(int64_t since,
                                                    const std::unordered_set<int64_t>& groups) {
  std::vector<std::string> ids;
  std::unordered_set<int64_t> seen;
  StatementUse use(since_);
  use->Bind(1, since);
  while (use->Step())
    if (groups.count(use->Int(0)) != 0 && seen.insert(use->Int(1)).second)
      ids.push_back(use->Blob(2));
  return ids;
}

}  // namespace tarnvel
