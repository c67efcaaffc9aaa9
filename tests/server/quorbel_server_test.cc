// The server object's methods on a real store, called in-process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "rpc/ole_error.h"
#include "base/message_header.h"
#include "server/message_id.h"
#include "server_test_util.h"

namespace tarnvel::testing {
namespace {

// Builds a test article with an optional Message-ID line and an optional Newsgroups line, each
// left out when its argument is empty, followed by Subject, the empty line and the body.
// Message("<1@x>", "g") gives "Message-ID: <1@x>\r\nNewsgroups: g\r\nSubject:
// test\r\n\r\nBody\r\n".
std::string Message(const std::string& mid, const std::string& groups,
                    const std::string& body = "Body\r\n") {
  std::string text;
  if (!mid.empty()) text += "Message-ID: " + mid + "\r\n";
  if (!groups.empty()) text += "Newsgroups: " + groups + "\r\n";
  return text + "Subject: test\r\n\r\n" + body;
}

// Returns the code of the EOleError the call throws, and its message through text when text is
// given. 0 means the call succeeded, so callers compare with 0u to assert a failure. Other
// exceptions pass through.
uint32_t FailureCode(InProcessServer& server, const std::string& method,
                     std::vector<Variant> args, std::string* text = nullptr) {
  try {
    server.Call(method, std::move(args));
  } catch (const EOleError& error) {
    if (text) *text = error.Message();
    return error.code();
  }
  return 0;
}

// Binary mode keeps every byte as written, CR included, for exact comparisons.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Groups are listed in the order they were created, here the first import's Newsgroups order, and
// keep the spelling they were first given. Message <3@x> names alpha.a twice in different case,
// yet alpha.a holds 3 articles, one per message.
TEST(QuorbelServerTest, GroupsKeepCreationOrderAndTheirFirstSpelling) {
  InProcessServer server;
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 0);
  ASSERT_TRUE(server.Import(Message("<1@x>", "zeta.b, alpha.a")));
  // Names differing only in ASCII case are one group, named as first spelt.
  ASSERT_TRUE(server.Import(Message("<2@x>", "Alpha.A")));
  ASSERT_TRUE(server.Import(Message("<3@x>", "ALPHA.A,alpha.a,zeta.B")));
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 2);
  EXPECT_EQ(server.Call("NewsGrpName", {0}).AsString(), "zeta.b");
  EXPECT_EQ(server.Call("NewsGrpName", {1}).AsString(), "alpha.a");
  for (const char* spelling : {"alpha.a", "ALPHA.A", "Alpha.a"}) {
    // Each spelling opens the same group, whose article 3 is the third message as stored.
    const int32_t handle = server.Open(spelling);
    ASSERT_GE(handle, 0) << spelling;
    EXPECT_EQ(server.Call("NewsArtCount", {handle}).AsInteger(), 3) << spelling;
    EXPECT_EQ(server.Text(handle, 3), Message("<3@x>", "ALPHA.A,alpha.a,zeta.B"));
  }
  // NewsLocateMID fills its second and third arguments by reference, so the vector goes to CallRef
  // and is read back afterwards.
  std::vector<Variant> args = {"<2@x>", "", 0};
  ASSERT_TRUE(server.CallRef("NewsLocateMID", args).AsBoolean());
  EXPECT_EQ(args[1], Variant("alpha.a"));
  // -na finds an existing group in any spelling.
  EXPECT_TRUE(server.Import(Message("<4@x>", "ZETA.B"), "", false, true));
  EXPECT_EQ(server.Call("NewsArtCount", {server.Open("zeta.b")}).AsInteger(), 3);
  // Only ASCII letters fold: 8-bit bytes are compared as they are.
  ASSERT_TRUE(server.Import(Message("<5@x>", "de.\xc4rger")));
  ASSERT_TRUE(server.Import(Message("<6@x>", "de.\xe4rger")));
  // Two names that differ in one 8-bit byte make two new groups, four in all.
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 4);

  std::string text;
  // Valid indexes run from 0 to 3 here. Index 4 fails with the exception code and exact text, and
  // -1 fails as well.
  EXPECT_EQ(FailureCode(server, "NewsGrpName", {4}, &text),
            static_cast<uint32_t>(OleCode::kException));
  EXPECT_EQ(text, "Group index 4 out of range");
  EXPECT_NE(FailureCode(server, "NewsGrpName", {-1}), 0u);
}

// Deleting the lowest and the highest article moves both bounds to the one article left. With none
// left, the minimum is one above the highest number ever given (4 over 3), and the next import
// takes that number.
TEST(QuorbelServerTest, ArticleNumbersGrowAndAreNeverReused) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<1@x>", "g")));
  ASSERT_TRUE(server.Import(Message("<2@x>", "g")));
  ASSERT_TRUE(server.Import(Message("<3@x>", "g")));
  int32_t g = server.Open("g");
  ASSERT_GE(g, 0);
  EXPECT_EQ(server.Call("NewsArtCount", {g}).AsInteger(), 3);
  EXPECT_EQ(server.Call("NewsArtNoMin", {g}).AsInteger(), 1);
  EXPECT_EQ(server.Call("NewsArtNoMax", {g}).AsInteger(), 3);

  ASSERT_TRUE(server.Call("NewsDeleteByMID", {"<1@x>"}).AsBoolean());
  ASSERT_TRUE(server.Call("NewsDeleteByMID", {"<3@x>"}).AsBoolean());
  EXPECT_EQ(server.Call("NewsArtCount", {g}).AsInteger(), 1);
  EXPECT_EQ(server.Call("NewsArtNoMin", {g}).AsInteger(), 2);
  EXPECT_EQ(server.Call("NewsArtNoMax", {g}).AsInteger(), 2);

  ASSERT_TRUE(server.Call("NewsDeleteByMID", {"<2@x>"}).AsBoolean());
  // Empty: the maximum lies below the minimum, and the next number follows
  // the highest ever given.
  EXPECT_EQ(server.Call("NewsArtCount", {g}).AsInteger(), 0);
  EXPECT_EQ(server.Call("NewsArtNoMin", {g}).AsInteger(), 4);
  EXPECT_EQ(server.Call("NewsArtNoMax", {g}).AsInteger(), 3);
  ASSERT_TRUE(server.Import(Message("<4@x>", "g")));
  EXPECT_EQ(server.Call("NewsArtNoMin", {g}).AsInteger(), 4);
  EXPECT_EQ(server.Text(g, 4), Message("<4@x>", "g"));
}

TEST(QuorbelServerTest, ArticleTextComesBackByteForByte) {
  InProcessServer server;
  // The header ends with an LF line followed by a CRLF line, the body mixes a bare CR, LF and
  // CRLF, and the tail holds a NUL and high bytes. The tail is therefore built with an explicit
  // length of 8, and all of the text must come back unchanged.
  std::string odd = "Message-ID: <odd@x>\nNewsgroups: g\r\n\r\nbare\rCR\nLF\r\n";
  odd += std::string("\0\xff\x80 end", 8);
  ASSERT_TRUE(server.Import(odd));
  const int32_t g = server.Open("g");
  EXPECT_EQ(server.Text(g, 1), odd);
  // A number without an article gives the empty text.
  EXPECT_EQ(server.Text(g, 2), "");
  EXPECT_EQ(server.Text(g, 0), "");
}

// The export is the "#! rnews" line with the article's byte count, then CRLF, then the article as
// stored. The body's bare LF counts one byte. A number without an article gives empty text.
TEST(QuorbelServerTest, ExportFormIsOneRnewsEntryWithCrLfAfterTheCount) {
  InProcessServer server;
  const std::string article = Message("<e@x>", "g", "line\nbare lf\r\n");
  ASSERT_TRUE(server.Import(article));
  const int32_t g = server.Open("g");
  EXPECT_EQ(server.Call("NewsArtTextExport", {g, 1}).AsString(),
            "#! rnews " + std::to_string(article.size()) + "\r\n" + article);
  EXPECT_EQ(server.Call("NewsArtTextExport", {g, 9}).AsString(), "");
}

// A message without an id gets "Message-ID: <derived>\r\n" in front, and the rest stays as it
// came. The id equals DerivedMessageId of the message as given. Importing the same text again
// yields the same id, so it is refused as a duplicate, even with another group list.
TEST(QuorbelServerTest, ImportAddsAMessageIdDerivedFromTheMessage) {
  InProcessServer server;
  const std::string original = Message("", "g");
  ASSERT_TRUE(server.Import(original));
  const int32_t g = server.Open("g");
  const std::string first = server.Text(g, 1);
  ASSERT_EQ(first.rfind("Message-ID: <", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.find("\r\n") + 2), original);
  // The id is read from the header part only, whose length HeaderLength finds.
  const std::string mid = *FindHeaderField(first.substr(0, *HeaderLength(first)), "Message-ID");
  EXPECT_EQ(mid, DerivedMessageId(original));
  std::vector<Variant> args = {mid, "", 0};
  ASSERT_TRUE(server.CallRef("NewsLocateMID", args).AsBoolean());

  // The same message again is a duplicate, as if it had carried the id;
  // another message gets another id.
  EXPECT_FALSE(server.Import(original));
  EXPECT_FALSE(server.Import(original, "other"));
  ASSERT_TRUE(server.Import(Message("", "g", "Other body\r\n")));
  EXPECT_NE(*FindHeaderField(server.Text(g, 2), "Message-ID"), mid);
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 1);
  // The third Import argument lets a known id in again. The copy becomes article 3, with exactly
  // the stored text of article 1.
  EXPECT_TRUE(server.Import(original, "", true));
  EXPECT_EQ(server.Text(g, 3), first);

  const std::string log = ReadFile(server.dir() / "quorbeld.log");
  // With no id in the message, the refusal names the message by its Subject and by the id it would
  // have had.
  EXPECT_NE(log.find("Import refused (Subject \"test\"): already stored as " + mid),
            std::string::npos) << log;
}

// When a message has no Newsgroups line, or only an empty one, a line listing the groups it was
// filed into is put in front. The names are in canonical spelling, joined by commas without
// spaces, and the line ends as the message's own lines end. In case c, the message's empty line
// stays, and only ng.one is listed because new.one did not exist.
TEST(QuorbelServerTest, MessageWithoutNewsgroupsGetsTheGroupsItWasFiledInto) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<old@x>", "ng.one")));
  struct Case {
    std::string text;
    std::string groups;
    bool only_existing;
    std::string stored;  // in front of the message as it came
  };
  const Case cases[] = {
      {"Message-ID: <a@x>\r\nSubject: s\r\n\r\nbody\r\n", "NG.One, b.two", false,
       "Newsgroups: ng.one,b.two\r\n"},
      // Bare LF messages get bare LF lines; refused names are not listed.
      {"Message-ID: <b@x>\nSubject: s\n\nbody\n", "c.three,bad:name,NG.ONE", false,
       "Newsgroups: c.three,ng.one\n"},
      {"Message-ID: <c@x>\r\nNewsgroups: \r\n\r\nbody\r\n", "new.one,ng.one", true,
       "Newsgroups: ng.one\r\n"},
      // Its own Newsgroups line stays as it is, even when -go files it elsewhere.
      {"Message-ID: <d@x>\r\nNewsgroups: x.y\r\n\r\nbody\r\n", "ng.one", false, ""},
  };
  for (const Case& c : cases) {
    // The fourth Import argument (only existing groups) is set per case. The third, which ignores
    // known ids, stays false.
    ASSERT_TRUE(server.Import(c.text, c.groups, false, c.only_existing)) << c.text;
    const std::string mid = *FindHeaderField(c.text, "Message-ID");
    std::vector<Variant> where = {mid, "", 0};
    ASSERT_TRUE(server.CallRef("NewsLocateMID", where).AsBoolean());
    // Opens the group the id was located in and compares that article with the expected prefix
    // plus the message as sent.
    EXPECT_EQ(server.Text(server.Open(where[1].AsString()), where[2].AsInteger()),
              c.stored + c.text);
  }
  // Both additions, in front: the Message-ID first.
  const std::string bare = "Subject: none\r\n\r\nbody\r\n";
  ASSERT_TRUE(server.Import(bare, "b.two"));
  const int32_t b = server.Open("b.two");
  // b.two got article 1 from the first case, so this is article 2.
  EXPECT_EQ(server.Text(b, 2),
            "Message-ID: " + DerivedMessageId(bare) + "\r\nNewsgroups: b.two\r\n" + bare);
}

// Names with control bytes, ':' or ',', blanks, wildmat characters, a leading '!' or a dot at
// either end are refused. A refused name alone leaves no target, so the import fails. The same id
// is then accepted with ok.group added, so the refused import did not record the id.
TEST(QuorbelServerTest, GroupNamesThatBreakListingsAreRefused) {
  InProcessServer server;
  const std::string bad_names[] = {
      "a\nb", "ng:colon", "ng.tab\tx", "a b", "a\x01", "a\x7f", "a*", "a?", "a[b", "a\\b",
      "!a", ".a", "a.", ".",
  };
  int n = 0;
  for (const std::string& name : bad_names) {
    const std::string mid = "<bad" + std::to_string(n++) + "@x>";
    EXPECT_FALSE(server.Import(Message(mid, "x"), name)) << name;
    // The message still goes to the valid groups it is given.
    EXPECT_TRUE(server.Import(Message(mid, "x"), name + ",ok.group")) << name;
  }
  // The header's own list is filtered the same way, and " ok.group" is trimmed to the existing
  // group.
  EXPECT_TRUE(server.Import(Message("<header@x>", "ng:colon,ng.tab\tx, ok.group")));
  // n is 14 after the loop, one per name, so this makes 15 articles in ok.group.
  ++n;
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 1);
  EXPECT_EQ(server.Call("NewsGrpName", {0}).AsString(), "ok.group");
  EXPECT_EQ(server.Call("NewsArtCount", {server.Open("ok.group")}).AsInteger(), n);
  EXPECT_EQ(server.Open("a\nb"), -1);

  // 8-bit bytes are allowed in names, so both names become new groups.
  ASSERT_TRUE(server.Import(Message("<8bit@x>", "de.b\xfc" "cher,de.b\xc3\xbc" "cher")));
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 3);

  const std::string log = ReadFile(server.dir() / "quorbeld.log");
  EXPECT_NE(log.find("Import refused <bad0@x>: no valid group name"), std::string::npos) << log;
  // Control characters are written to the log escaped; here the newline appears as \x0a.
  EXPECT_NE(log.find("Import <bad0@x>: group name \"a\\x0ab\" refused, it holds a control character\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("\"ng:colon\" refused, it holds ':' or ','"), std::string::npos) << log;
  EXPECT_NE(log.find("\"a*\" refused, it holds a wildmat character"), std::string::npos) << log;
  EXPECT_NE(log.find("\"a.\" refused, it starts or ends with a dot"), std::string::npos) << log;
}

// A refusal names the message by its Message-ID when it has one. Otherwise it uses Subject, From
// and Date in that order, or says that none is present. In the second text the line "y" holds no
// colon, and only the From before it is named.
TEST(QuorbelServerTest, RefusalsNameTheMessage) {
  InProcessServer server;
  EXPECT_FALSE(server.Import("Subject: no body\r\nFrom: a@b\r\nDate: today\r\n"));
  EXPECT_FALSE(server.Import("From: x\ny\r\n\r\nbody"));
  EXPECT_FALSE(server.Import("X: y\r\n\r\nbody"));
  EXPECT_FALSE(server.Import(Message("<n@x>", "")));
  const std::string log = ReadFile(server.dir() / "quorbeld.log");
  for (const char* line :
       {"Import refused (Subject \"no body\", From \"a@b\", Date \"today\"): no empty line",
        "Import refused (From \"x\"): no target group",
        "Import refused (no Message-ID, Subject, From or Date): no target group",
        "Import refused <n@x>: no target group"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A deleted id stays known, so a plain re-import is refused. With known ids ignored, the message
// comes back as article 2, because number 1 is not reused.
TEST(QuorbelServerTest, HistoryRefusesAKnownMessageIdUnlessIgnored) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<h@x>", "g")));
  EXPECT_FALSE(server.Import(Message("<h@x>", "g")));
  ASSERT_TRUE(server.Call("NewsDeleteByMID", {"<h@x>"}).AsBoolean());
  // Deleted, but still known: a feed cannot bring it back.
  EXPECT_FALSE(server.Import(Message("<h@x>", "g")));
  EXPECT_TRUE(server.Import(Message("<h@x>", "g"), "", true));
  const int32_t g = server.Open("g");
  EXPECT_EQ(server.Call("NewsArtNoMin", {g}).AsInteger(), 2);
  const std::string log = ReadFile(server.dir() / "quorbeld.log");
  EXPECT_NE(log.find("<h@x>: Message-ID already known"), std::string::npos) << log;
}

// A group list replaces the header's groups, so <2@x> goes to b and c but not to a. With only
// existing groups allowed, new.one is skipped and the message is filed in a alone. A message
// naming only new groups is refused and creates no group.
TEST(QuorbelServerTest, GroupListOverridesTheHeaderAndOnlyExistingKeepsToKnownGroups) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<1@x>", "a")));
  ASSERT_TRUE(server.Import(Message("<2@x>", "a"), " b , c "));
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 3);
  EXPECT_EQ(server.Text(server.Open("a"), 2), "");
  EXPECT_EQ(server.Text(server.Open("c"), 1), Message("<2@x>", "a"));

  ASSERT_TRUE(server.Import(Message("<3@x>", "new.one,a"), "", false, true));
  EXPECT_EQ(server.Open("new.one"), -1);
  EXPECT_EQ(server.Text(server.Open("a"), 2), Message("<3@x>", "new.one,a"));
  EXPECT_FALSE(server.Import(Message("<4@x>", "new.one"), "", false, true));
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 3);
}

// A missing empty line, a missing Newsgroups line and a list of only blanks and commas each refuse
// the import, and none of them creates a group.
TEST(QuorbelServerTest, RefusedMessagesAreLoggedWithTheirReason) {
  InProcessServer server;
  EXPECT_FALSE(server.Import("Newsgroups: g\r\nSubject: no body\r\n"));
  EXPECT_FALSE(server.Import(Message("<n@x>", "")));
  EXPECT_FALSE(server.Import(Message("<n@x>", " , ")));
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 0);
  const std::string log = ReadFile(server.dir() / "quorbeld.log");
  EXPECT_NE(log.find("no empty line between header and body"), std::string::npos) << log;
  EXPECT_NE(log.find("<n@x>: no target group"), std::string::npos) << log;
}

// "first" was created before "second" and is the one reported, although the header lists "second"
// first. The number is 2, following <0@x>.
TEST(QuorbelServerTest, LocateFillsGroupAndNumberOfTheFirstGroup) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<0@x>", "first")));
  ASSERT_TRUE(server.Import(Message("<0b@x>", "second")));
  ASSERT_TRUE(server.Import(Message("<l@x>", "second,first")));
  std::vector<Variant> args = {"<l@x>", "", 0};
  ASSERT_TRUE(server.CallRef("NewsLocateMID", args).AsBoolean());
  EXPECT_EQ(args[1], Variant("first"));
  EXPECT_EQ(args[2], Variant(2));

  // An unknown id returns false and leaves the by-reference arguments as they were passed.
  std::vector<Variant> missing = {"<none@x>", "", 0};
  EXPECT_FALSE(server.CallRef("NewsLocateMID", missing).AsBoolean());
  EXPECT_EQ(missing[1], Variant(""));
  EXPECT_EQ(missing[2], Variant(0));
}

// One delete removes the article from both groups. A second delete finds nothing and returns
// false.
TEST(QuorbelServerTest, DeleteRemovesTheArticleFromEveryGroup) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<d@x>", "a,b")));
  ASSERT_TRUE(server.Import(Message("<keep@x>", "a")));
  EXPECT_TRUE(server.Call("NewsDeleteByMID", {"<d@x>"}).AsBoolean());
  EXPECT_FALSE(server.Call("NewsDeleteByMID", {"<d@x>"}).AsBoolean());
  EXPECT_EQ(server.Call("NewsArtCount", {server.Open("a")}).AsInteger(), 1);
  EXPECT_EQ(server.Call("NewsArtCount", {server.Open("b")}).AsInteger(), 0);
  std::vector<Variant> args = {"<d@x>", "", 0};
  EXPECT_FALSE(server.CallRef("NewsLocateMID", args).AsBoolean());
}

// A handle is valid only in the session that opened it, so a fresh Session gets an exception.
TEST(QuorbelServerTest, HandlesBelongToTheirSession) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<1@x>", "g")));
  const int32_t handle = server.Open("g");
  ASSERT_GE(handle, 0);
  Session other;
  std::vector<Variant> args = {handle};
  EXPECT_THROW(server.Call(other, "NewsArtCount", args), EOleError);

  std::vector<Variant> close = {handle};
  // Closing leaves the argument as it was passed. Afterwards the handle fails with an exact
  // message, and closing it again fails too.
  server.CallRef("NewsGrpClose", close);
  EXPECT_EQ(close[0], Variant(handle));
  std::string text;
  EXPECT_EQ(FailureCode(server, "NewsArtCount", {handle}, &text),
            static_cast<uint32_t>(OleCode::kException));
  EXPECT_EQ(text, "Invalid group handle " + std::to_string(handle));
  EXPECT_NE(FailureCode(server, "NewsGrpClose", {handle}), 0u);
}

// An unknown name, a wrong number of arguments and an argument of the wrong type each give their
// own code. ControlGetInfo takes no arguments, so passing one is a count error.
TEST(QuorbelServerTest, UnfitCallsFailWithTheirCodes) {
  InProcessServer server;
  struct Case {
    const char* method;
    std::vector<Variant> args;
    OleCode code;
  };
  const Case cases[] = {
      {"NoSuchMethod", {}, OleCode::kUnknownName},
      {"NewsGrpName", {}, OleCode::kBadParamCount},
      {"ControlGetInfo", {1}, OleCode::kBadParamCount},
      {"NewsGrpName", {"one"}, OleCode::kTypeMismatch},
      {"NewsImport", {"x", "", "maybe", false}, OleCode::kTypeMismatch},
      {"NewsArtText", {"x", 1}, OleCode::kTypeMismatch},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FailureCode(server, c.method, c.args), static_cast<uint32_t>(c.code)) << c.method;
  // Names resolve without regard to case, as late binding does.
  EXPECT_EQ(server.Call("newsgrpcount").AsInteger(), 0);
}

TEST(QuorbelServerTest, InfoScoringAndFlushAnswer) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<1@x>", "a,b")));
  // The status text has CRLF lines and no line end after the last one. Articles counts entries per
  // group: the one message in a and b counts 2.
  const std::string info = server.Call("ControlGetInfo").AsString();
  EXPECT_NE(info.find("\r\nStore: " + server.dir().string() + "\r\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\r\nGroups: 2\r\nArticles: 2\r\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Uptime: "), std::string::npos) << info;
  EXPECT_NE(info.back(), '\n');

  // After ControlFlush, the write-ahead log file is empty.
  server.Call("ControlFlush");
  EXPECT_EQ(std::filesystem::file_size(server.dir() / "store.db-wal"), 0u);
  // Without a scores file, the score list is empty and any article scores 0. The by-reference
  // group argument comes back unchanged.
  EXPECT_EQ(server.Call("NewsScoreListFor", {"a"}).AsString(), "");
  std::vector<Variant> args = {"a", "Subject: x\r\n\r\n", ""};
  EXPECT_EQ(server.CallRef("NewsScoreTest", args).AsInteger(), 0);
  EXPECT_EQ(args[0], Variant("a"));
}

TEST(QuorbelServerTest, ScoreFileWarningIsLoggedOnceWhenScoreviewReadsFirst) {
  InProcessServer server;
  // The first rule's pattern is never closed. That rule is dropped with one logged warning, the
  // second rule still gives a score of 1, and reading the scores twice more adds no further
  // warning.
  std::ofstream(server.dir() / "scores", std::ios::binary)
      << "[*]\nScore: 5\nSubject: (unclosed\nScore: 1\nSubject: test\n";
  server.Call("NewsScoreListFor", {"g"});
  std::vector<Variant> args = {"g", "Subject: test\r\n\r\n", ""};
  EXPECT_EQ(server.CallRef("NewsScoreTest", args).AsInteger(), 1);
  server.Call("NewsScoreListFor", {"g"});
  const std::string log = ReadFile(server.dir() / "quorbeld.log");
  const size_t first = log.find("(unclosed");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("(unclosed", first + 1), std::string::npos) << log;
}

// A store from before group names were caseless may hold "ng.one" and
// "NG.One" side by side; opened now, the later one joins the first.
TEST(QuorbelServerTest, GroupsOfAnOlderStoreDifferingOnlyInCaseAreMerged) {
  // Renaming ng.two to "NG.One" while the server is down leaves two groups that differ only in
  // case. At start, the later one is merged into ng.one: <2@x> is already there, and <3@x> moves
  // and is numbered 3, one above ng.one's highest.
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<1@x>", "ng.one")));
  ASSERT_TRUE(server.Import(Message("<2@x>", "ng.one,ng.two")));
  ASSERT_TRUE(server.Import(Message("<3@x>", "ng.two,other")));
  ASSERT_TRUE(server.Import(Message("<4@x>", "ng.two")));
  ASSERT_TRUE(server.Call("NewsDeleteByMID", {"<4@x>"}).AsBoolean());
  server.Reopen([&] {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((server.dir() / "store.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE groups SET name = CAST('NG.One' AS BLOB)"
                           " WHERE name = CAST('ng.two' AS BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Exactly one row must have been renamed for the merge to be tested.
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
  });
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 2);
  EXPECT_EQ(server.Call("NewsGrpName", {0}).AsString(), "ng.one");
  EXPECT_EQ(server.Call("NewsGrpName", {1}).AsString(), "other");
  const int32_t g = server.Open("NG.One");
  EXPECT_EQ(server.Call("NewsArtCount", {g}).AsInteger(), 3);
  EXPECT_EQ(server.Call("NewsArtNoMin", {g}).AsInteger(), 1);
  EXPECT_EQ(server.Call("NewsArtNoMax", {g}).AsInteger(), 3);
  EXPECT_EQ(server.Text(g, 3), Message("<3@x>", "ng.two,other"));
  std::vector<Variant> args = {"<3@x>", "", 0};
  ASSERT_TRUE(server.CallRef("NewsLocateMID", args).AsBoolean());
  EXPECT_EQ(args[2], Variant(3));
  // The merged group continues from its highest number, 3, so the next article is 4.
  ASSERT_TRUE(server.Import(Message("<5@x>", "NG.ONE")));
  EXPECT_EQ(server.Call("NewsArtNoMax", {g}).AsInteger(), 4);
  const std::string log = ReadFile(server.dir() / "quorbeld.log");
  EXPECT_NE(log.find("Group NG.One merged into ng.one (names differ only in case): 1 article(s) "
                     "moved, numbered 3 to 3; 1 already there"),
            std::string::npos) << log;

  // Merged once: the next start finds nothing to do.
  server.Reopen();
  EXPECT_EQ(server.Call("NewsArtCount", {server.Open("ng.one")}).AsInteger(), 4);
  // An unchanged log shows that the second start merged nothing.
  EXPECT_EQ(ReadFile(server.dir() / "quorbeld.log"), log);
}

// Group order, article text, known ids and numbering all persist over a restart: <2@x> is still
// refused, and the next article in a is 3.
TEST(QuorbelServerTest, StoreSurvivesAReopen) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<1@x>", "z,a")));
  ASSERT_TRUE(server.Import(Message("<2@x>", "a")));
  server.Reopen();
  EXPECT_EQ(server.Call("NewsGrpName", {0}).AsString(), "z");
  EXPECT_EQ(server.Text(server.Open("a"), 2), Message("<2@x>", "a"));
  EXPECT_FALSE(server.Import(Message("<2@x>", "a")));
  ASSERT_TRUE(server.Import(Message("<3@x>", "a")));
  EXPECT_EQ(server.Call("NewsArtNoMax", {server.Open("a")}).AsInteger(), 3);
}

}  // namespace
}  // namespace tarnvel::testing
