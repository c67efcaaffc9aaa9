/*
 * Checks the scoretest and scoreview commands. scoretest takes an article file or a Message-ID and
 * takes the test group from the article's Newsgroups header. It sends the group and the article
 * with CRLF line ends to NewsScoreTest, then prints Test-Group, Final-Score and the match list as
 * the server returned them. SetUp's handler records what was sent and answers a fixed score and
 * list. File writes each article to a new numbered file in a temporary directory, and ScoreTestOf
 * resets the captured output and group before every run.
 */
#include <gtest/gtest.h>
#include <unistd.h>


#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace tarnvel::testing {
namespace {

class ScoreTest : public CommandTest {
 protected:
  void SetUp() override {
    server_.On("NewsScoreTest", [this](std::vector<Variant>& args) {
      sent_group_ = args[0].AsString();
      sent_article_ = args[1].AsString();
      args[2] = Variant("  10 Subject: x\r\n");
      return Variant(int32_t{-25});
    });
  }
  std::string File(const std::string& bytes) {
    // A fresh name on each call keeps one case from reading a file written by an earlier case.
    return temp_.Write("article" + std::to_string(files_++), bytes);
  }
  std::string ScoreTestOf(const std::string& argument) {
    output_.clear();
    // No case expects this value, so a case that never reaches the server fails visibly.
    sent_group_ = "(not sent)";
    Run({"scoretest", argument}, [&](CommandContext& c) { ScoreTestCommand(c, argument); });
    return output_;
  }

  TempDir temp_;
  const std::string dir_ = temp_.str();
  int files_ = 0;
  std::string sent_group_;
  std::string sent_article_;
};

const char kResult[] = "Final-Score: -25\r\nMatch-List:\r\n  10 Subject: x\r\n";

TEST_F(ScoreTest, GroupFromTheHeaderOfAnArticleFile) {
  struct Case {
    const char* article;
    const char* group;
  };
  // The header name matches in any case but must begin a line and be followed by colon and space;
  // a tab or no space means no match. Only the header part, up to the blank line, is searched, and
  // a bare CR also ends a line. The value runs to the first comma. A space before that comma, or a
  // second space after the colon, stays in the value. A missing header gives "?.?", an empty value
  // gives "".
  const Case cases[] = {
      {"Newsgroups: de.test,alt.test\r\n\r\nbody\r\n", "de.test"},
      {"Newsgroups: de.test , alt.test\n\nbody\n", "de.test "},
      {"Subject: x\rNEWSGROUPS: de.x\r\rbody", "de.x"},
      {"newsgroups:de.test\nNewsgroups: alt.y\n\n", "alt.y"},
      {"Newsgroups:\tde.test\n\n", "?.?"},
      {" Newsgroups: de.test\n\n", "?.?"},
      {"Subject: x\n\nNewsgroups: de.test\n", "?.?"},
      {"Newsgroups: \n\n", ""},
      {"Newsgroups: ,de.test\n\n", ""},
      {"Newsgroups:  de.test\n\n", " de.test"},
      {"\r\n", "?.?"},
      {"Subject: only header", "?.?"},
  };
  for (const Case& c : cases) {
    // The printed group line and the group sent to the server must agree.
    EXPECT_EQ(ScoreTestOf(File(c.article)), std::string("Test-Group: ") + c.group + "\r\n" + kResult)
        << c.article;
    EXPECT_EQ(sent_group_, c.group);
  }
}

TEST_F(ScoreTest, GroupCutAt255BeforeTheComma) {
  // With no comma in the first 255 characters, the group is cut at 255 bytes.
  const std::string long_group(300, 'g');
  ScoreTestOf(File("Newsgroups: " + long_group + ",x\n\n"));
  EXPECT_EQ(sent_group_, long_group.substr(0, 255));
}

TEST_F(ScoreTest, ArticleGoesToTheServerWithCrLfLineEnds) {
  ScoreTestOf(File("Newsgroups: a\nSubject: b\r\n\nbody\rend"));
  // LF, CRLF and bare CR all become CRLF, and a last line without an end gets one.
  EXPECT_EQ(sent_article_, "Newsgroups: a\r\nSubject: b\r\n\r\nbody\r\nend\r\n");
}

TEST_F(ScoreTest, TheServerMayChangeTheGroupAndTheListNeedsNoLineEnd) {
  server_.On("NewsScoreTest", [](std::vector<Variant>& args) {
    args[0] = Variant("de.test.normalised");
    args[2] = Variant("no line end");
    return Variant(int32_t{0});
  });
  // The printed group is the one the server wrote back, and the match list is printed as returned,
  // with nothing appended.
  EXPECT_EQ(ScoreTestOf(File("Newsgroups: de.test\n\n")),
            "Test-Group: de.test.normalised\r\nFinal-Score: 0\r\nMatch-List:\r\nno line end");
}

TEST_F(ScoreTest, ErrorLines) {
  // An empty argument is rejected before any server call.
  EXPECT_EQ(ScoreTestOf(""), "ERROR: Missing article-file or Message-ID.\r\n");
  EXPECT_TRUE(server_.Log().empty());
  // An empty file yields no output at all, not even an error line.
  EXPECT_EQ(ScoreTestOf(File("")), "");
  EXPECT_EQ(ScoreTestOf(dir_ + "/missing"),
            "ERROR: Loading file \"" + dir_ + "/missing\":Datei " + dir_ + "/missing kann nicht geöffnet werden\r\n");
  EXPECT_TRUE(server_.Log().empty());
}

TEST_F(ScoreTest, StoredArticleByMessageId) {
  server_.AddGroup("alt.test", {{42, "Newsgroups: alt.test\nSubject: s\n\nbody\n"}});
  server_.On("NewsLocateMID", [](std::vector<Variant>& args) {
    // An argument starting with "<" is taken as a Message-ID and sent as given, without the
    // closing bracket being added.
    if (args[0].AsString() != "<abc.123") return Variant(false);
    args[1] = Variant("alt.test");
    args[2] = Variant(int32_t{42});
    return Variant(true);
  });
  EXPECT_EQ(ScoreTestOf("<abc.123"), std::string("Test-Group: alt.test\r\n") + kResult);
  EXPECT_EQ(sent_article_, "Newsgroups: alt.test\r\nSubject: s\r\n\r\nbody\r\n");
  // A stored article is fetched by opening its group, reading it by number through the returned
  // handle and closing the group, all before NewsScoreTest is called.
  EXPECT_EQ(server_.Log(), (std::vector<std::string>{
                               "NewsLocateMID(\"<abc.123\", \"\", 0)", "NewsGrpOpen(\"alt.test\")",
                               "NewsArtText(100, 42)", "NewsGrpClose(100)",
                               "NewsScoreTest(\"alt.test\", \"Newsgroups: alt.test\r\nSubject: s\r\n\r\nbody\r\n\", \"\")"}));
  EXPECT_EQ(ScoreTestOf("<other>"), "ERROR: Message-ID \"<other>\" not found.\r\n");
}

TEST_F(ScoreTest, StoredArticleInAGroupThatCannotBeOpened) {
  server_.AddGroup("alt.closed").openable = false;
  server_.On("NewsLocateMID", [](std::vector<Variant>& args) {
    args[1] = Variant("alt.closed");
    args[2] = Variant(int32_t{1});
    return Variant(true);
  });
  EXPECT_EQ(ScoreTestOf("<x>"), "ERROR: Could not open group \"alt.closed\"!\r\n");
  // A group that fails to open is never closed.
  EXPECT_TRUE(server_.LogOf("NewsGrpClose").empty());
}

TEST_F(ScoreTest, ScoreViewPrintsTheRulesAsReturned) {
  server_.On("NewsScoreListFor", [](std::vector<Variant>& args) {
    return Variant("[" + args[0].AsString() + "]\r\nScore: 10");
  });
  // scoreview passes its argument, or "" when there is none, to NewsScoreListFor and prints the
  // result without adding a line end.
  Run({"scoreview", "de.test"}, [](CommandContext& c) { ScoreViewCommand(c); });
  EXPECT_EQ(output_, "[de.test]\r\nScore: 10");
  output_.clear();
  Run({"scoreview"}, [](CommandContext& c) { ScoreViewCommand(c); });
  EXPECT_EQ(server_.Log().back(), "NewsScoreListFor(\"\")");
  EXPECT_EQ(output_, "[]\r\nScore: 10");
}

}  // namespace
}  // namespace tarnvel::testing
