// The overview data kept at import, and its one-time build for a store
// written before it existed.
#include "server/news_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "server_test_util.h"

namespace tarnvel::testing {
namespace {

// Subject, From and References come from the header, the id is taken as passed, bytes is the whole
// text size and lines is the body's line count. Body "one\r\ntwo\r\n" counts 2, and an
// unterminated last line counts too ("lf\nno end" is 2). Two empty lines after the separator count
// 2, and no body counts 0. A fold becomes a space in the subject ("a\r\n\tb" is "a b"), while the
// spaces after a folded References line stay.
TEST(NewsIndexTest, OverviewFieldsFromTheHeader) {
  struct Case {
    std::string text;
    std::string subject, from, references;
    int64_t lines;
  };
  const Case cases[] = {
      {"Subject: hi\r\nFrom: a@b\r\n\r\none\r\ntwo\r\n", "hi", "a@b", "", 2},
      // Folded and tabbed values become one line; the first field counts.
      {"subject: a\r\n\tb\r\nSubject: second\r\nReferences: <1@x>\r\n  <2@x>\r\n\r\n", "a b", "",
       "<1@x>  <2@x>", 0},
      {"Subject: x\n\nlf\nno end", "x", "", "", 2},
      {"Subject: x\r\n\r\n\r\n\r\n", "x", "", "", 2},
      {"Subject: no body", "no body", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const OverviewFields fields = MakeOverview(c.text, "<id@x>");
    EXPECT_EQ(fields.subject, c.subject);
    EXPECT_EQ(fields.from, c.from);
    EXPECT_EQ(fields.references, c.references);
    EXPECT_EQ(fields.message_id, "<id@x>");
    EXPECT_EQ(fields.bytes, static_cast<int64_t>(c.text.size()));
    EXPECT_EQ(fields.lines, c.lines);
  }
}

// Returns the whole server log of the store directory as one string.
std::string ReadLog(const std::filesystem::path& dir) {
  std::ifstream in(dir / "quorbeld.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reopen's callback runs while the server is down. It drops the overview and group_times tables,
// so the next start sees an older store, rebuilds both and logs that it did.
TEST(NewsIndexTest, AStoreFromBeforeTheIndexGetsItBuiltOnce) {
  InProcessServer server;
  ASSERT_TRUE(server.Import("Subject: one\r\nNewsgroups: a,b\r\nMessage-ID: <1@x>\r\n\r\nx\r\n"));
  ASSERT_TRUE(server.Import("Subject: two\r\nNewsgroups: a\r\nMessage-ID: <2@x>\r\n\r\ny\r\n"));
  // Taken before the rebuild, so the times that the upgrade gives to old groups and articles are
  // at least this value.
  const int64_t before = std::time(nullptr);
  server.Reopen([&] {
    // What an older server left: the same store without the index tables.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((server.dir() / "store.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE overview; DROP TABLE group_times;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  });
  // The count is of messages: <1@x> is filed in both a and b, yet the total is 2.
  EXPECT_NE(ReadLog(server.dir()).find("Built the overview of 2 articles"), std::string::npos);

  Store& store = server.server().store();
  const int64_t a = *store.FindGroup("a");
  const std::vector<OverviewLine> lines = store.news_index().Overview(a, 1, 10, 10);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].number, 2);
  EXPECT_EQ(lines[1].fields.subject, "two");
  EXPECT_EQ(lines[1].fields.message_id, "<2@x>");
  // Old articles and groups count as arriving at the upgrade.
  EXPECT_GE(store.news_index().GroupCreated(a), before);
  EXPECT_EQ(store.news_index().MessageIdsSince(before, {a}),
            (std::vector<std::string>{"<1@x>", "<2@x>"}));

  server.Reopen();
  const std::string log = ReadLog(server.dir());
  // find equals rfind only when the line occurs once, so the second reopen did not rebuild again.
  EXPECT_EQ(log.find("Built the overview"), log.rfind("Built the overview"));
}

// Deleting <1@x> removes it from every answer the index gives: the number listings, the
// predecessor of 2 (which is now none) and the ids since time 0.
TEST(NewsIndexTest, DeletedArticlesLeaveTheOverview) {
  InProcessServer server;
  ASSERT_TRUE(server.Import("Subject: one\r\nNewsgroups: a\r\nMessage-ID: <1@x>\r\n\r\nx\r\n"));
  ASSERT_TRUE(server.Import("Subject: two\r\nNewsgroups: a\r\nMessage-ID: <2@x>\r\n\r\ny\r\n"));
  ASSERT_TRUE(server.Call("NewsDeleteByMID", {"<1@x>"}).AsBoolean());
  NewsIndex& index = server.server().store().news_index();
  const int64_t a = *server.server().store().FindGroup("a");
  const std::vector<OverviewLine> lines = index.Overview(a, 1, 10, 10);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].number, 2);
  EXPECT_EQ(index.Numbers(a, 1, 10, 10), std::vector<int32_t>{2});
  EXPECT_EQ(index.NumberBefore(a, 2), std::nullopt);
  EXPECT_EQ(index.MessageIdsSince(0, {a}), std::vector<std::string>{"<2@x>"});
}

}  // namespace
}  // namespace tarnvel::testing
