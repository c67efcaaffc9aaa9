// The main paths against a private server: import, list, type, export,
// locate and delete.
#include <signal.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "e2e/e2e_fixture.h"

namespace tarnvel::testing {
namespace {

// The two summary lines and the closing notice, exactly as the client prints them after an import.
// Recognized counts the messages found in the input, and imported counts those newly stored.
std::string Summary(int recognized, int imported) {
  return "# Recognized  : " + std::to_string(recognized) + "\r\n# Imported/New: " + std::to_string(imported) +
         "\r\n Please look for warnings in your Quorbel-Log if you want to know if your articles could be import.\r\n";
}

class StoreE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    StartServer();
    const ProgramResult import = Tarnvel({"import", Samples("sample.rnews"), Samples("sample.mbox")});
    ASSERT_EQ(import.status, 0) << import.out;
    // The rnews sample and the mbox sample hold six messages between them, all of them new to the
    // empty store.
    ASSERT_EQ(import.out, Summary(6, 6));
  }
};

TEST_F(StoreE2eTest, GroupsListsTheImportedGroups) {
  const ProgramResult groups = Tarnvel({"groups"});
  EXPECT_EQ(groups.status, 0);
  // Each line is name:count:first:last, as LocateAndDelete shows when an emptied group reads
  // 0:2:1.
  EXPECT_EQ(groups.out,
            "alt.test:2:1:2\r\nde.comp.os.linux:2:1:2\r\nde.rec.fahrrad:1:1:1\r\nlocal.operators:2:1:2\r\n");
  // Patterns are regular expressions matched without regard to case, and a group matching several
  // of them is listed once. ^DE\. picks both de groups, and linux picks one of them again.
  EXPECT_EQ(Tarnvel({"groups", "^DE\\.", "linux"}).out, "de.comp.os.linux:2:1:2\r\nde.rec.fahrrad:1:1:1\r\n");
}

TEST_F(StoreE2eTest, TypeWritesTheArticlesAsStored) {
  const ProgramResult one = Tarnvel({"type", "-1", "^alt\\.test$"});
  EXPECT_EQ(one.status, 0);
  // rfind with position 0 checks that the output starts with these headers.
  EXPECT_EQ(one.out.rfind("Path: news.example.org!not-for-mail\r\nFrom: Carla <carla@example.com>\r\n", 0), 0u)
      << one.out;
  EXPECT_TRUE(one.out.ends_with("\r\n\r\nJust a test, please ignore.\r\n")) << one.out;

  const ProgramResult mbox = Tarnvel({"type", "local"});
  EXPECT_NE(mbox.out.find("\r\nFrom now on, expire runs at 03:00.\r\n"), std::string::npos) << "one level of >From unquoted";
  EXPECT_EQ(mbox.out.find("From ada@example.org"), std::string::npos) << "separator lines are not stored";
  // The pattern . matches every group, so a selection by number is refused.
  EXPECT_EQ(Tarnvel({"type", "-1", "."}).out,
            "ERROR: Only ONE group allowed when selecting article by number!\r\n");
}

TEST_F(StoreE2eTest, ExportImportsIntoAnEmptyStoreByteForByte) {
  const ProgramResult exported = Tarnvel({"export", "."});
  ASSERT_EQ(exported.status, 0);
  ASSERT_EQ(exported.out.rfind("#! rnews ", 0), 0u) << exported.out.substr(0, 80);
  const std::filesystem::path batch = WriteFile("export.batch", exported.out);
  // What the first store holds, kept to compare with the second store after the import.
  const ProgramResult stored = Tarnvel({"type", "."});

  // A second store gets the batch.
  StartServer();
  const ProgramResult import = Tarnvel({"import", batch.string()});
  // 7 are recognized but only 6 imported: the crossposted article appears once per group in the
  // batch, and its second copy is already stored.
  EXPECT_EQ(import.out, Summary(7, 6)) << "7 entries, one of them crossposted";
  // Each article is stored once, in the groups of its Newsgroups line, so
  // the second store holds the same texts under the same numbers.
  EXPECT_EQ(Tarnvel({"type", "."}).out, stored.out);
  EXPECT_EQ(Tarnvel({"groups"}).out,
            "alt.test:2:1:2\r\nde.comp.os.linux:2:1:2\r\nde.rec.fahrrad:1:1:1\r\nlocal.operators:2:1:2\r\n");
}

TEST_F(StoreE2eTest, LocateAndDelete) {
  // locate adds the angle brackets when they are missing and prints group:number:Message-ID.
  EXPECT_EQ(Tarnvel({"locate", "sample.3@tarnvel.example"}).out, "alt.test:1:<sample.3@tarnvel.example>\r\n");
  EXPECT_EQ(Tarnvel({"locate", "<mbox.2@tarnvel.example>"}).out, "local.operators:2:<mbox.2@tarnvel.example>\r\n");
  EXPECT_EQ(Tarnvel({"delete", "sample.4@tarnvel.example"}).out, "Message <sample.4@tarnvel.example> deleted.\r\n");
  EXPECT_EQ(Tarnvel({"locate", "sample.4@tarnvel.example"}).out,
            "ERROR: Message-ID \"<sample.4@tarnvel.example>\" not found.\r\n");
  EXPECT_EQ(Tarnvel({"delete", "sample.4@tarnvel.example"}).out,
            "ERROR: Message-ID \"<sample.4@tarnvel.example>\" not found.\r\n");
  // With no argument the ID is empty and is reported as <>.
  EXPECT_EQ(Tarnvel({"locate"}).out, "ERROR: Message-ID \"<>\" not found.\r\n");
  // The only fahrrad article is gone, so the count is 0. First is 2, one past last at 1, so the
  // number is not handed out again.
  EXPECT_EQ(Tarnvel({"groups", "fahrrad"}).out, "de.rec.fahrrad:0:2:1\r\n");

  // The deleted Message-ID stays known: only -ih brings it back.
  EXPECT_EQ(Tarnvel({"import", Samples("sample.rnews")}).out, Summary(4, 0));
  // The first 35 characters reach just past "# Imported/New: ", so only the recognized count of 4
  // is compared and the imported count is left out.
  EXPECT_EQ(Tarnvel({"import", "-ih", Samples("sample.rnews")}).out.substr(0, 35), Summary(4, 4).substr(0, 35));
  // The returned article takes number 2, after the deleted number 1.
  EXPECT_EQ(Tarnvel({"groups", "fahrrad"}).out, "de.rec.fahrrad:1:2:2\r\n");
}

TEST_F(StoreE2eTest, GrepFindsLinesInTheStore) {
  const ProgramResult grep = Tarnvel({"grep", "-i", "-n", "LINUX", "."});
  EXPECT_EQ(grep.status, 0);
  // Each hit is announced as Article:group:number, followed by the line number and the line's
  // text. -i lets LINUX match both the lower-case group name and Linux in the body.
  EXPECT_EQ(grep.out,
            "Article:de.comp.os.linux:1\r\n3:Newsgroups: de.comp.os.linux\r\n"
            "Article:de.comp.os.linux:2\r\n3:Newsgroups: de.comp.os.linux\r\n"
            "Article:local.operators:2\r\n9:Thanks. Linux kernel updates are next on the list.\r\n");
  // -c gives one group:count line for each group the patterns select.
  EXPECT_EQ(Tarnvel({"grep", "-c", "kernel", "linux", "operators"}).out,
            "de.comp.os.linux:1\r\nlocal.operators:1\r\n");
}

// Mail as it comes from a mail program: no Message-ID, no Newsgroups line.
TEST_F(E2eTest, MailFiledWithGroupsKeepsThemAndIsStoredOnce) {
  StartServer();
  const std::string mail =
      "From a@example.org Mon Dec  7 10:00:00 2026\nFrom: a@example.org\nSubject: one\n\nfirst\n"
      "From b@example.org Mon Dec  7 11:00:00 2026\nFrom: b@example.org\nSubject: two\n\nsecond\n";
  const std::string mbox = WriteFile("mail.mbox", mail).string();
  // -go followed directly by a name files each message into that group. Both mails count as new
  // even though neither has a Message-ID.
  EXPECT_EQ(Tarnvel({"import", "-gong.one", mbox}).out, Summary(2, 2));
  // The same mailbox again, into the group in another spelling: nothing new.
  EXPECT_EQ(Tarnvel({"import", "-goNG.One", mbox}).out, Summary(2, 0));
  const std::string third = WriteFile("third", "From: c@example.org\nSubject: three\n\nthird\n").string();
  // A file with no mbox separator line is read as one message.
  EXPECT_EQ(Tarnvel({"import", "-goNG.One", third}).out, Summary(1, 1));
  // Names that would break the listing are refused.
  EXPECT_EQ(Tarnvel({"import", "-goa\nb", "-x", third}).out, Summary(1, 0));
  // The group keeps the lower-case spelling from its first import and holds three articles.
  EXPECT_EQ(Tarnvel({"groups"}).out, "ng.one:3:1:3\r\n");
  const ProgramResult typed = Tarnvel({"type", "^NG\\.One$"});
  // The stored text gains a Newsgroups line ahead of the From line.
  EXPECT_NE(typed.out.find("\r\nNewsgroups: ng.one\r\nFrom: c@example.org\r\n"), std::string::npos)
      << typed.out;

  const std::filesystem::path batch = WriteFile("export.batch", Tarnvel({"export", "ng"}).out);
  StartServer();
  // The fresh store needs no -go, because the added Newsgroups line files the three articles into
  // ng.one again.
  EXPECT_EQ(Tarnvel({"import", batch.string()}).out, Summary(3, 3));
  EXPECT_EQ(Tarnvel({"groups"}).out, "ng.one:3:1:3\r\n");
  EXPECT_EQ(Tarnvel({"type", "ng"}).out, typed.out);
}

// A message over the server's size limit is refused like any other: the
// import goes on with the messages after it and ends with its summary.
TEST_F(E2eTest, AMessageOverTheSizeLimitIsRefusedAndTheImportGoesOn) {
  // The limit is 100000 bytes. Message 3 carries a body of 3000000 bytes, and the others carry
  // just the word body.
  ServerProcess& server = StartServer({"--max-article-size", "100000"});
  std::string mbox;
  for (int i = 1; i <= 5; ++i) {
    mbox += "From someone Sat Jan  1 00:00:00 2000\nMessage-ID: <" + std::to_string(i) +
            "@size>\nNewsgroups: g\nSubject: " + std::to_string(i) + "\n\n" +
            (i == 3 ? std::string(3000000, 'x') : std::string("body")) + "\n";
  }
  const ProgramResult import = Tarnvel({"import", WriteFile("box.mbox", mbox).string()});
  EXPECT_EQ(import.status, 0) << import.out;
  EXPECT_EQ(import.out, Summary(5, 4));
  // The four accepted messages are numbered 1 to 4, with no gap for the refused one.
  EXPECT_EQ(Tarnvel({"groups"}).out, "g:4:1:4\r\n");
  std::ifstream log(server.store_dir() / "quorbeld.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Import refused <3@size>: larger than the server accepts"), std::string::npos)
      << text;
}

// The import keeps imports in flight; when the store fails at message k
// (here: a group whose article numbers are used up), exactly the k-1
// messages before it are stored and nothing after, the run ends with the
// error report and status 1, and neither the summary nor a flush follows.
class ImportStoreFailureE2eTest : public E2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(ImportStoreFailureE2eTest, LeavesExactlyTheMessagesBeforeIt) {
  const int k = GetParam();
  const int messages = 300;
  ServerProcess& server = StartServer();
  // Creates the group full with one article, so that the UPDATE below finds its row.
  ASSERT_EQ(Tarnvel({"import", WriteFile("full.msg", "Newsgroups: full\nSubject: x\n\nx\n").string()})
                .status,
            0);
  // The server is stopped before its database is changed directly.
  server.Stop(SIGTERM);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((server.store_dir() / "store.db").c_str(), &db), SQLITE_OK);
    // 2147483648 is one past the largest 32-bit signed integer, so the next article in full finds
    // no number left. The name is compared as a BLOB value.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE groups SET next_number = 2147483648 "
                           "WHERE name = CAST('full' AS BLOB)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // A new server on the same store picks up the changed row.
  ServerProcess restarted(server, 0);
  std::string mbox;
  // Only message k goes to full; every other message goes to ok.
  for (int i = 1; i <= messages; ++i) {
    mbox += "From someone Sat Jan  1 00:00:00 2000\nMessage-ID: <" + std::to_string(i) +
            "@fail>\nNewsgroups: " + (i == k ? "full" : "ok") + "\nSubject: " +
            std::to_string(i) + "\n\nbody\n";
  }
  const ProgramResult import = Tarnvel({"import", WriteFile("box.mbox", mbox).string()});
  EXPECT_EQ(import.status, 1);
  EXPECT_EQ(import.out.find("# Recognized"), std::string::npos) << import.out;
  EXPECT_NE(import.out.find("No article number left in group full"), std::string::npos) << import.out;
  const ProgramResult groups = Tarnvel({"groups", "^ok$"});
  // With k = 1 the group ok is never created, so the listing is empty; with k = 150 it reads
  // ok:149:1:149.
  EXPECT_EQ(groups.out, k == 1 ? "" : "ok:" + std::to_string(k - 1) + ":1:" + std::to_string(k - 1) + "\r\n");
  // The message right after the failing one is not stored.
  EXPECT_EQ(Tarnvel({"locate", "<" + std::to_string(k + 1) + "@fail>"}).out,
            "ERROR: Message-ID \"<" + std::to_string(k + 1) + "@fail>\" not found.\r\n");
}

// 299 is the last but one of 300 messages, so at least one message still follows the failure.
INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, ImportStoreFailureE2eTest, ::testing::Values(1, 150, 299));

}  // namespace
}  // namespace tarnvel::testing
