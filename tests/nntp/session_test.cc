// One client's conversation with the news service over a real store:
// reader commands, their errors, access and feeds.
#include "server/nntp/session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "nntp/nntp_test_util.h"
#include "server/server_test_util.h"

namespace tarnvel::testing {
namespace {

// Builds an article in stored form with CR LF line ends. Any extra header lines come before the
// blank line that ends the headers.
std::string Article(const std::string& mid, const std::string& groups,
                    const std::string& subject, const std::string& body = "Body\r\n",
                    const std::string& extra = "") {
  return "From: a@example.org\r\nNewsgroups: " + groups + "\r\nSubject: " + subject +
         "\r\nMessage-ID: " + mid + "\r\n" + extra + "\r\n" + body;
}

// Runs sessions directly against an in-process server, with no sockets. Say without a session
// lazily opens one loopback non-peer session and reuses it, so a group selected by one Say stays
// selected in the next.
class NntpSessionTest : public ::testing::Test {
 protected:
  std::unique_ptr<NntpSession> Open(const std::string& address = "127.0.0.1", bool peer = false,
                                    SessionLimits limits = {}) {
    return std::make_unique<NntpSession>(server_.server(), Address(address), peer, limits);
  }
  std::string Say(const std::string& input, NntpSession* session = nullptr) {
    if (session == nullptr) {
      if (!session_) session_ = Open();
      session = session_.get();
    }
    return Talk(*session, input);
  }
  // Three articles in "g" (the second deleted again), one in "h".
  void FillStore() {
    // The ".dotted" body line must come back stuffed as "..dotted".
    ASSERT_TRUE(server_.Import(Article("<1@x>", "g", "one", "Body one\r\n.dotted\r\n")));
    ASSERT_TRUE(server_.Import(Article("<2@x>", "g,h", "two")));
    // Article 3 has bare LF line ends, a tab in its Subject, a custom header, a line holding only
    // ".", and a last line with no line end.
    ASSERT_TRUE(server_.Import(
        "From: b@example.org\nNewsgroups: g\nSubject: three\tthree\nMessage-ID: <3@x>\n"
        "X-Custom: yes\n\nlf line\n.\nlast"));
    // Deleting <2@x> removes it from both of its groups. Group g keeps articles 1 and 3, so GROUP
    // answers "211 2 1 3 g". Group h is left empty, with low 2 above high 1.
    ASSERT_TRUE(server_.Call("NewsDeleteByMID", {"<2@x>"}).AsBoolean());
  }
  void WritePasswd(const std::string& text) {
    std::ofstream(server_.dir() / "passwd", std::ios::binary) << text;
  }

  InProcessServer server_;
  std::unique_ptr<NntpSession> session_;
};

TEST_F(NntpSessionTest, GroupAndArticlesByNumberAndMessageId) {
  FillStore();
  EXPECT_EQ(Say("GROUP g\r\n"), "211 2 1 3 g\r\n");
  // ARTICLE with no argument uses the current article, which GROUP set to the group's lowest
  // number, 1.
  EXPECT_EQ(Say("ARTICLE\r\n"),
            "220 1 <1@x>\r\n" + Article("<1@x>", "g", "one", "Body one\r\n..dotted\r\n") +
                ".\r\n");
  EXPECT_EQ(Say("STAT 2\r\n"), "423 No article with that number\r\n");
  // NEXT skips the deleted article 2 and lands on 3.
  EXPECT_EQ(Say("NEXT\r\n"), "223 3 <3@x>\r\n");  // past the deleted one
  // Bare LF lines go out with CR LF; a last line without a line end gets one.
  EXPECT_EQ(Say("BODY\r\n"), "222 3 <3@x>\r\nlf line\r\n..\r\nlast\r\n.\r\n");
  EXPECT_EQ(Say("HEAD\r\n"),
            "221 3 <3@x>\r\nFrom: b@example.org\r\nNewsgroups: g\r\nSubject: three\tthree\r\n"
            "Message-ID: <3@x>\r\nX-Custom: yes\r\n.\r\n");
  EXPECT_EQ(Say("NEXT\r\n"), "421 No next article in this group\r\n");
  EXPECT_EQ(Say("LAST\r\n"), "223 1 <1@x>\r\n");
  EXPECT_EQ(Say("LAST\r\n"), "422 No previous article in this group\r\n");
  // By Message-ID: number 0, and the current article stays.
  EXPECT_EQ(Say("STAT <3@x>\r\n"), "223 0 <3@x>\r\n");
  EXPECT_EQ(Say("STAT\r\n"), "223 1 <1@x>\r\n");
  EXPECT_EQ(Say("HEAD <2@x>\r\n"), "430 No article with that message-id\r\n");
  // Group names are matched without regard to case. Group h is empty, so no article is current.
  EXPECT_EQ(Say("GROUP H\r\n"), "211 0 2 1 h\r\n");  // as the group was first spelt
  EXPECT_EQ(Say("ARTICLE\r\n"), "420 Current article number is invalid\r\n");
}

// Every case runs on the same shared session, which never gets a group selected, so each one sees
// the no-group state. For example, the NEWNEWS case is refused for its month 13, and AUTHINFO PASS
// before AUTHINFO USER gets 482.
TEST_F(NntpSessionTest, ErrorAnswers) {
  FillStore();
  struct Case {
    const char* command;
    const char* answer;
  };
  const Case cases[] = {
      {"ARTICLE 1", "412 No newsgroup selected"},
      {"NEXT", "412 No newsgroup selected"},
      {"OVER 1-2", "412 No newsgroup selected"},
      {"LISTGROUP", "412 No newsgroup selected"},
      {"GROUP nope", "411 No such newsgroup"},
      {"ARTICLE <nope@x>", "430 No article with that message-id"},
      {"FROB", "500 Unknown command"},
      {"GROUP", "501 Syntax error"},
      {"GROUP a b", "501 Syntax error"},
      {"ARTICLE 1-2", "501 Syntax error"},
      {"ARTICLE x", "501 Syntax error"},
      {"OVER x-", "501 Syntax error"},
      {"LIST BOGUS", "501 Unknown LIST keyword"},
      {"NEWNEWS * 20261301 000000", "501 Bad date or time"},
      {"NEWGROUPS 20260101 000000 UTC", "501 Syntax error"},
      {"MODE TURBO", "501 Unknown MODE"},
      {"AUTHINFO PASS x", "482 Authentication commands issued out of sequence"},
      {"AUTHINFO SASL PLAIN", "501 Syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Say(std::string(c.command) + "\r\n"), std::string(c.answer) + "\r\n");
  }
}

TEST_F(NntpSessionTest, OverviewAndHeaders) {
  FillStore();
  Say("GROUP g\r\n");
  // The overview fields run: number, Subject, From, an empty Date, Message-ID, empty References,
  // the size in bytes of the stored text, and the body line count. Article 1's body has two lines.
  const std::string over1 = "1\tone\ta@example.org\t\t<1@x>\t\t" +
                            std::to_string(Article("<1@x>", "g", "one", "Body one\r\n.dotted\r\n").size()) +
                            "\t2\r\n";
  // The tab in article 3's Subject is turned into a space in the overview.
  const std::string over3 = "3\tthree three\tb@example.org\t\t<3@x>\t\t";
  const std::string answer = Say("OVER 1-\r\n");
  EXPECT_EQ(answer.substr(0, answer.find("3\t")), "224 Overview information follows\r\n" + over1);
  EXPECT_NE(answer.find(over3), std::string::npos);
  // Article 3's three body lines are "lf line", "." and "last".
  EXPECT_EQ(answer.substr(answer.size() - 7), "\t3\r\n.\r\n");  // lf line, ".", last
  EXPECT_EQ(Say("XOVER 1-\r\n"), answer);
  EXPECT_EQ(Say("OVER 4-9\r\n"), "423 No articles in that range\r\n");
  // OVER with no argument uses the current article, 1. By Message-ID, the number field becomes 0.
  EXPECT_EQ(Say("OVER\r\n"), "224 Overview information follows\r\n" + over1 + ".\r\n");
  EXPECT_EQ(Say("OVER <1@x>\r\n"),
            "224 Overview information follows\r\n0" + over1.substr(1) + ".\r\n");

  EXPECT_EQ(Say("HDR Subject 1-3\r\n"), "225 Headers follow\r\n1 one\r\n3 three three\r\n.\r\n");
  // A header the article lacks gives an empty value with HDR but "(none)" with XHDR. XHDR also
  // answers with code 221 rather than 225.
  EXPECT_EQ(Say("HDR x-custom 1-3\r\n"), "225 Headers follow\r\n1 \r\n3 yes\r\n.\r\n");
  EXPECT_EQ(Say("XHDR X-Custom 1-3\r\n"), "221 Header follows\r\n1 (none)\r\n3 yes\r\n.\r\n");
  EXPECT_EQ(Say("HDR :lines 3\r\n"), "225 Headers follow\r\n3 3\r\n.\r\n");
  // By Message-ID, HDR puts 0 before the value while XHDR puts the Message-ID itself.
  EXPECT_EQ(Say("HDR Subject <3@x>\r\n"), "225 Headers follow\r\n0 three three\r\n.\r\n");
  EXPECT_EQ(Say("XHDR Subject <3@x>\r\n"), "221 Header follows\r\n<3@x> three three\r\n.\r\n");
}

TEST_F(NntpSessionTest, ListsAndListGroup) {
  FillStore();
  ASSERT_TRUE(server_.Import(Article("<4@x>", "de.alt.x,de.comp.y", "four")));
  // Each line gives the name, the high number, the low number and "y". The empty group h shows
  // high 1 and low 2.
  EXPECT_EQ(Say("LIST\r\n"),
            "215 List of newsgroups follows\r\ng 3 1 y\r\nh 1 2 y\r\nde.alt.x 1 1 y\r\n"
            "de.comp.y 1 1 y\r\n.\r\n");
  // The wildmat keeps de.* groups except those matching de.alt.*.
  EXPECT_EQ(Say("LIST ACTIVE de.*,!de.alt.*\r\n"),
            "215 List of newsgroups follows\r\nde.comp.y 1 1 y\r\n.\r\n");
  // The pattern "?" matches only the one-letter names g and h.
  EXPECT_EQ(Say("LIST NEWSGROUPS ?\r\n"), "215 Descriptions follow\r\ng\t?\r\nh\t?\r\n.\r\n");
  EXPECT_EQ(Say("LIST OVERVIEW.FMT\r\n"),
            "215 Order of fields in overview database\r\nSubject:\r\nFrom:\r\nDate:\r\n"
            "Message-ID:\r\nReferences:\r\n:bytes\r\n:lines\r\n.\r\n");
  EXPECT_EQ(Say("LIST HEADERS\r\n"),
            "215 Headers and metadata items supported\r\n:\r\n:bytes\r\n:lines\r\n.\r\n");
  EXPECT_EQ(Say("LISTGROUP g\r\n"), "211 2 1 3 g list follows\r\n1\r\n3\r\n.\r\n");
  EXPECT_EQ(Say("LISTGROUP g 2-\r\n"), "211 2 1 3 g list follows\r\n3\r\n.\r\n");
  // A range with no articles still answers 211, with an empty list.
  EXPECT_EQ(Say("LISTGROUP g 5-9\r\n"), "211 2 1 3 g list follows\r\n.\r\n");
  EXPECT_EQ(Say("LISTGROUP\r\n"), "211 2 1 3 g list follows\r\n1\r\n3\r\n.\r\n");
}

TEST_F(NntpSessionTest, NewGroupsAndNewNewsByArrival) {
  FillStore();
  // Everything here arrived during the test, so a 1999 cutoff lists all of it and a 2099 cutoff
  // lists nothing. NEWNEWS leaves out the deleted <2@x>.
  EXPECT_EQ(Say("NEWGROUPS 19991231 235959 GMT\r\n"),
            "231 List of new newsgroups follows\r\ng 3 1 y\r\nh 1 2 y\r\n.\r\n");
  EXPECT_EQ(Say("NEWGROUPS 20991231 235959 GMT\r\n"), "231 List of new newsgroups follows\r\n.\r\n");
  EXPECT_EQ(Say("NEWNEWS * 19991231 235959 GMT\r\n"),
            "230 List of new articles follows\r\n<1@x>\r\n<3@x>\r\n.\r\n");
  // Group h held only the deleted article, and x does not exist, so nothing is listed. The date is
  // accepted without GMT.
  EXPECT_EQ(Say("NEWNEWS h,x 20000101 000000\r\n"), "230 List of new articles follows\r\n.\r\n");
  EXPECT_EQ(Say("NEWNEWS * 20991231 235959 GMT\r\n"), "230 List of new articles follows\r\n.\r\n");
}

TEST_F(NntpSessionTest, SessionCommands) {
  const std::unique_ptr<NntpSession> session = Open();
  std::string greeting;
  session->Greet(greeting);
  EXPECT_EQ(greeting, "201 quorbeld news server ready, no posting\r\n");
  const std::string capabilities = Say("CAPABILITIES\r\n", session.get());
  // "101 Capability list:\r\n" is 22 characters and "VERSION 2\r\n" is 11, which makes 33.
  EXPECT_EQ(capabilities.substr(0, 33), "101 Capability list:\r\nVERSION 2\r\n");
  EXPECT_NE(capabilities.find("\r\nREADER\r\n"), std::string::npos);
  EXPECT_NE(capabilities.find("\r\nAUTHINFO USER\r\n"), std::string::npos);
  EXPECT_EQ(capabilities.find("\r\nPOST\r\n"), std::string::npos);
  EXPECT_EQ(Say("MODE READER\r\n", session.get()), "201 Posting prohibited\r\n");
  EXPECT_EQ(Say("DATE\r\n", session.get()).substr(0, 6), "111 20");
  EXPECT_EQ(Say("HELP\r\n", session.get()).substr(0, 23), "100 Help text follows\r\n");
  // Nothing after QUIT is answered, because Talk stops once the session has ended.
  EXPECT_EQ(Say("QUIT\r\nDATE\r\n", session.get()), "205 Bye\r\n");
  EXPECT_TRUE(session->ended());
}

TEST_F(NntpSessionTest, LongLinesAreRefusedAndTheSessionGoesOn) {
  // The limit counts the CR LF: 4 letters, kMaxCommandLine minus 6 spaces and 2 line-end bytes add
  // up to exactly kMaxCommandLine. too_long is one byte more.
  const std::string at_limit = "DATE" + std::string(kMaxCommandLine - 6, ' ') + "\r\n";
  ASSERT_EQ(at_limit.size(), kMaxCommandLine);
  EXPECT_EQ(Say(at_limit).substr(0, 4), "111 ");
  const std::string too_long = "DATE" + std::string(kMaxCommandLine - 5, ' ') + "\r\n";
  EXPECT_EQ(Say(too_long + "MODE READER\r\n"), "500 Line too long\r\n201 Posting prohibited\r\n");
  // A line with no end at all is dropped as it comes.
  const std::unique_ptr<NntpSession> session = Open();
  const std::string flood(100000, 'x');
  std::string answer;
  // Even with unlimited output room, the whole unterminated flood is taken and answered just once.
  EXPECT_EQ(session->Consume(flood, answer, SIZE_MAX), flood.size());
  EXPECT_EQ(answer, "500 Line too long\r\n");
  // "y\r\n" ends the dropped line without a second 500, so the first answer is the one to DATE.
  EXPECT_EQ(Say("y\r\nDATE\r\n", session.get()).substr(0, 4), "111 ");
}

// A non-loopback client must log in before it can read or post. As a non-peer, it is also refused
// IHAVE. Once logged in, MODE READER reports that posting is allowed.
TEST_F(NntpSessionTest, ReadingFromElsewhereNeedsALogin) {
  FillStore();
  WritePasswd("reader:" + Hash("$y$", "right") + "\n");
  const std::unique_ptr<NntpSession> session = Open("192.0.2.1");
  EXPECT_EQ(Say("GROUP g\r\n", session.get()), "480 Authentication required\r\n");
  EXPECT_EQ(Say("POST\r\n", session.get()), "480 Authentication required\r\n");
  EXPECT_EQ(Say("IHAVE <9@x>\r\n", session.get()), "480 Transfer permission denied\r\n");
  EXPECT_EQ(Say("AUTHINFO USER reader\r\nAUTHINFO PASS wrong\r\n", session.get()),
            "381 Password required\r\n481 Authentication failed\r\n");
  EXPECT_EQ(Say("AUTHINFO USER reader\r\nAUTHINFO PASS right\r\n", session.get()),
            "381 Password required\r\n281 Authentication accepted\r\n");
  EXPECT_EQ(Say("GROUP g\r\n", session.get()), "211 2 1 3 g\r\n");
  EXPECT_EQ(Say("AUTHINFO USER reader\r\n", session.get()), "502 Already authenticated\r\n");
  EXPECT_EQ(Say("MODE READER\r\n", session.get()), "200 Posting allowed\r\n");
}

TEST_F(NntpSessionTest, RepeatedLoginFailuresEndTheConnection) {
  // User plain has its password written as bare text, so logging in as plain with "right" fails
  // each time.
  WritePasswd("reader:" + Hash("$6$", "right") + "\nplain:right\n");
  const std::unique_ptr<NntpSession> session = Open("192.0.2.1");
  const std::string attempt = "AUTHINFO USER plain\r\nAUTHINFO PASS right\r\n";
  EXPECT_EQ(Say(attempt + attempt, session.get()),
            "381 Password required\r\n481 Authentication failed\r\n"
            "381 Password required\r\n481 Authentication failed\r\n");
  // Two failures leave the session open. The third failed attempt ends it.
  EXPECT_FALSE(session->ended());
  Say(attempt + "DATE\r\n", session.get());
  EXPECT_TRUE(session->ended());
}

TEST_F(NntpSessionTest, IhaveStoresThroughTheImportAndRefusesDuplicates) {
  FillStore();
  const std::unique_ptr<NntpSession> peer = Open("192.0.2.7", true);
  EXPECT_EQ(Say("IHAVE <10@x>\r\n", peer.get()), "335 Send it; end with <CR-LF>.<CR-LF>\r\n");
  // The body line "...dot" is stored unstuffed as "..dot", and naming new.group creates that
  // group.
  EXPECT_EQ(Say(Article("<10@x>", "g,new.group", "ten", "...dot\r\nbody\r\n") + ".\r\n",
                peer.get()),
            "235 Article transferred OK\r\n");
  EXPECT_EQ(server_.Text(server_.Open("new.group"), 1),
            Article("<10@x>", "g,new.group", "ten", "..dot\r\nbody\r\n"));
  EXPECT_EQ(Say("IHAVE <10@x>\r\n", peer.get()), "435 Duplicate\r\n");
  EXPECT_EQ(Say("IHAVE <1@x>\r\n", peer.get()), "435 Duplicate\r\n");  // deleted ones too
  // What the article says must be what was offered; and it needs a group.
  EXPECT_EQ(Say("IHAVE <11@x>\r\n" + Article("<12@x>", "g", "x") + ".\r\n", peer.get()),
            "335 Send it; end with <CR-LF>.<CR-LF>\r\n"
            "437 Message-ID missing or not the one offered\r\n");
  EXPECT_EQ(Say("IHAVE <13@x>\r\nMessage-ID: <13@x>\r\n\r\nno groups\r\n.\r\n", peer.get()),
            "335 Send it; end with <CR-LF>.<CR-LF>\r\n437 no target group\r\n");
  EXPECT_EQ(Say("IHAVE not-an-id\r\n", peer.get()), "501 Syntax error\r\n");
  // Only the one transferred article was stored.
  EXPECT_EQ(server_.Text(server_.Open("g"), 5), "");
}

// With a 2000-byte limit, both a transferred and a posted 3000-byte article are read to their end
// and refused. DATE is answered after them, and no group is created.
TEST(NntpSessionLimitsTest, TooLargeArticlesAreReadAndRefused) {
  ServerLimits small;
  small.max_article_size = 2000;
  InProcessServer server(small);
  const auto peer =
      std::make_unique<NntpSession>(server.server(), Address("192.0.2.7"), true, SessionLimits{});
  const std::string big = Article("<20@x>", "g", "big", std::string(3000, 'x') + "\r\n");
  const std::string expected =
      "335 Send it; end with <CR-LF>.<CR-LF>\r\n437 Article too large\r\n"
      "340 Input article; end with <CR-LF>.<CR-LF>\r\n441 Article too large\r\n111 ";
  EXPECT_EQ(Talk(*peer, "IHAVE <20@x>\r\n" + big + ".\r\nPOST\r\n" + big + ".\r\nDATE\r\n")
                .substr(0, expected.size()),
            expected);
  EXPECT_EQ(server.Call("NewsGrpCount").AsInteger(), 0);
}

TEST_F(NntpSessionTest, PostStoresAndGivesAMessageIdWhenThereIsNone) {
  WritePasswd("poster:" + Hash("$y$", "pw") + "\n");
  const std::unique_ptr<NntpSession> session = Open("192.0.2.1");
  Say("AUTHINFO USER poster\r\nAUTHINFO PASS pw\r\n", session.get());
  const std::string answer =
      Say("POST\r\nNewsgroups: p\r\nSubject: hi\r\n\r\nposted\r\n.\r\n", session.get());
  const std::string posted =
      "340 Input article; end with <CR-LF>.<CR-LF>\r\n240 Article received OK <";
  ASSERT_EQ(answer.substr(0, posted.size()), posted);
  // The search starts at the final '<' of posted, so mid is the generated id including its angle
  // brackets. The server puts that id before the posted headers.
  const size_t open = answer.find('<', posted.size() - 1);
  const std::string mid = answer.substr(open, answer.find('>', open) - open + 1);
  EXPECT_EQ(server_.Text(server_.Open("p"), 1),
            "Message-ID: " + mid + "\r\nNewsgroups: p\r\nSubject: hi\r\n\r\nposted\r\n");
  // Posting the same Message-ID a second time is refused with 441.
  EXPECT_EQ(Say("POST\r\n" + Article("<1@p>", "p", "a") + ".\r\nPOST\r\n" +
                    Article("<1@p>", "p", "a") + ".\r\n",
                session.get()),
            "340 Input article; end with <CR-LF>.<CR-LF>\r\n240 Article received OK <1@p>\r\n"
            "340 Input article; end with <CR-LF>.<CR-LF>\r\n441 Duplicate\r\n");
}

TEST_F(NntpSessionTest, StreamingFeedInOnePipelinedWrite) {
  const std::unique_ptr<NntpSession> peer = Open("192.0.2.7", true);
  ASSERT_TRUE(server_.Import(Article("<old@x>", "s", "old")));
  const std::string answer =
      Say("MODE STREAM\r\nCHECK <old@x>\r\nCHECK <new@x>\r\nTAKETHIS <new@x>\r\n" +
              Article("<new@x>", "s", "new") + ".\r\nTAKETHIS <old@x>\r\n" +
              Article("<old@x>", "s", "old") + ".\r\nTAKETHIS <bad@x>\r\n" +
              Article("<other@x>", "s", "x") + ".\r\nCHECK <new@x>\r\n",
          peer.get());
  // CHECK answers 438 for a stored id and 238 for a new one. TAKETHIS answers 239 on success and
  // 439 for a duplicate or a mismatched id. The final CHECK sees <new@x> already stored.
  EXPECT_EQ(answer,
            "203 Streaming permitted\r\n438 <old@x>\r\n238 <new@x>\r\n239 <new@x>\r\n"
            "439 <old@x> Duplicate\r\n"
            "439 <bad@x> Message-ID missing or not the one offered\r\n438 <new@x>\r\n");
  // Without permission the article is still read, then refused.
  const std::unique_ptr<NntpSession> reader = Open("127.0.0.1");
  // A loopback client that is not a peer gets 480, and the article text is consumed rather than
  // read as commands, so the next answer belongs to CHECK.
  EXPECT_EQ(Say("TAKETHIS <t@x>\r\n" + Article("<t@x>", "s", "t") + ".\r\nCHECK <t@x>\r\n",
                reader.get()),
            "480 Transfer permission denied\r\n480 Transfer permission denied\r\n");
}

}  // namespace
}  // namespace tarnvel::testing
