// The server object's methods on a real store, called in-process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "rpc/ole_error.h"
#include "base/message_header.h"
#include "server_test_util.h"

namespace tarnvel::testing {
namespace {

std::string Message(const std::string& mid, const std::string& groups,
                    const std::string& body = "Body\r\n") {
  std::string text;
  if (!mid.empty()) text += "Message-ID: " + mid + "\r\n";
  if (!groups.empty()) text += "Newsgroups: " + groups + "\r\n";
  return text + "Subject: test\r\n\r\n" + body;
}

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

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(QuorbelServerTest, GroupsKeepCreationOrderAndCaseSensitiveNames) {
  InProcessServer server;
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 0);
  ASSERT_TRUE(server.Import(Message("<1@x>", "zeta.b, alpha.a")));
  ASSERT_TRUE(server.Import(Message("<2@x>", "Alpha.A")));
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 3);
  EXPECT_EQ(server.Call("NewsGrpName", {0}).AsString(), "zeta.b");
  EXPECT_EQ(server.Call("NewsGrpName", {1}).AsString(), "alpha.a");
  EXPECT_EQ(server.Call("NewsGrpName", {2}).AsString(), "Alpha.A");
  EXPECT_EQ(server.Open("ALPHA.A"), -1);

  std::string text;
  EXPECT_EQ(FailureCode(server, "NewsGrpName", {3}, &text),
            static_cast<uint32_t>(OleCode::kException));
  EXPECT_EQ(text, "Group index 3 out of range");
  EXPECT_NE(FailureCode(server, "NewsGrpName", {-1}), 0u);
}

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
  std::string odd = "Message-ID: <odd@x>\nNewsgroups: g\r\n\r\nbare\rCR\nLF\r\n";
  odd += std::string("\0\xff\x80 end", 8);
  ASSERT_TRUE(server.Import(odd));
  const int32_t g = server.Open("g");
  EXPECT_EQ(server.Text(g, 1), odd);
  // A number without an article gives the empty text.
  EXPECT_EQ(server.Text(g, 2), "");
  EXPECT_EQ(server.Text(g, 0), "");
}

TEST(QuorbelServerTest, ExportFormIsOneRnewsEntryWithCrLfAfterTheCount) {
  InProcessServer server;
  const std::string article = Message("<e@x>", "g", "line\nbare lf\r\n");
  ASSERT_TRUE(server.Import(article));
  const int32_t g = server.Open("g");
  EXPECT_EQ(server.Call("NewsArtTextExport", {g, 1}).AsString(),
            "#! rnews " + std::to_string(article.size()) + "\r\n" + article);
  EXPECT_EQ(server.Call("NewsArtTextExport", {g, 9}).AsString(), "");
}

TEST(QuorbelServerTest, ImportAddsAMessageIdWhenThereIsNone) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("", "g")));
  ASSERT_TRUE(server.Import(Message("", "g")));
  const int32_t g = server.Open("g");
  const std::string first = server.Text(g, 1);
  ASSERT_EQ(first.rfind("Message-ID: <", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.find("\r\n") + 2), Message("", "g"));
  const std::string mid = *FindHeaderField(first.substr(0, *HeaderLength(first)), "Message-ID");
  EXPECT_NE(mid, *FindHeaderField(server.Text(g, 2), "Message-ID"));

  std::vector<Variant> args = {mid, "", 0};
  ASSERT_TRUE(server.CallRef("NewsLocateMID", args).AsBoolean());
}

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

TEST(QuorbelServerTest, LocateFillsGroupAndNumberOfTheFirstGroup) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<0@x>", "first")));
  ASSERT_TRUE(server.Import(Message("<0b@x>", "second")));
  ASSERT_TRUE(server.Import(Message("<l@x>", "second,first")));
  std::vector<Variant> args = {"<l@x>", "", 0};
  ASSERT_TRUE(server.CallRef("NewsLocateMID", args).AsBoolean());
  EXPECT_EQ(args[1], Variant("first"));
  EXPECT_EQ(args[2], Variant(2));

  std::vector<Variant> missing = {"<none@x>", "", 0};
  EXPECT_FALSE(server.CallRef("NewsLocateMID", missing).AsBoolean());
  EXPECT_EQ(missing[1], Variant(""));
  EXPECT_EQ(missing[2], Variant(0));
}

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

TEST(QuorbelServerTest, HandlesBelongToTheirSession) {
  InProcessServer server;
  ASSERT_TRUE(server.Import(Message("<1@x>", "g")));
  const int32_t handle = server.Open("g");
  ASSERT_GE(handle, 0);
  Session other;
  std::vector<Variant> args = {handle};
  EXPECT_THROW(server.Call(other, "NewsArtCount", args), EOleError);

  std::vector<Variant> close = {handle};
  server.CallRef("NewsGrpClose", close);
  EXPECT_EQ(close[0], Variant(handle));
  std::string text;
  EXPECT_EQ(FailureCode(server, "NewsArtCount", {handle}, &text),
            static_cast<uint32_t>(OleCode::kException));
  EXPECT_EQ(text, "Invalid group handle " + std::to_string(handle));
  EXPECT_NE(FailureCode(server, "NewsGrpClose", {handle}), 0u);
}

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
  const std::string info = server.Call("ControlGetInfo").AsString();
  EXPECT_NE(info.find("\r\nStore: " + server.dir().string() + "\r\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\r\nGroups: 2\r\nArticles: 2\r\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Uptime: "), std::string::npos) << info;
  EXPECT_NE(info.back(), '\n');

  server.Call("ControlFlush");
  EXPECT_EQ(std::filesystem::file_size(server.dir() / "store.db-wal"), 0u);
  EXPECT_EQ(server.Call("NewsScoreListFor", {"a"}).AsString(), "");
  std::vector<Variant> args = {"a", "Subject: x\r\n\r\n", ""};
  EXPECT_EQ(server.CallRef("NewsScoreTest", args).AsInteger(), 0);
  EXPECT_EQ(args[0], Variant("a"));
}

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
