// scoreview and scoretest against a private server with a score file.
#include "e2e/e2e_fixture.h"

namespace tarnvel::testing {
namespace {

// Rules as the score file holds them: a bracketed line names group patterns, where a leading !
// excludes groups, and each Score line goes with the header lines below it. A score written as =7
// is shown with its equals sign, while plain numbers are shown with a sign, such as +50 or -100.
const char kScores[] =
    "% rules for the end-to-end test\n"
    "[*]\n"
    "Score: -100\n"
    "Subject: \\bspam\\b\n"
    "\n"
    "[de.*, !de.rec.*]\n"
    "Score: 50\n"
    "Subject: kernel\n"
    "Score: 20\n"
    "From: @example\\.org\n"
    "Subject: kernel\n"
    "\n"
    "[de.rec.*]\n"
    "Score: =7\n"
    "Subject: kettenöl\n";

class ScoreE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    ServerProcess& server = StartServer();
    // Written into the server's store directory in binary mode, so the file keeps its bare
    // newlines; scoreview shows them as CRLF.
    std::ofstream(server.store_dir() / "scores", std::ios::binary) << kScores;
    ASSERT_EQ(Tarnvel({"import", Samples("sample.rnews")}).status, 0);
  }
};

TEST_F(ScoreE2eTest, ScoreViewShowsTheSectionsOfEachGroup) {
  const ProgramResult linux_rules = Tarnvel({"scoreview", "de.comp.os.linux"});
  EXPECT_EQ(linux_rules.status, 0);
  // The linux group gets the [*] section and the de.* section, because !de.rec.* does not exclude
  // it. Sections are separated by an empty line, and there is none after the last.
  EXPECT_EQ(linux_rules.out,
            "[*]\r\nScore: -100\r\nSubject: \\bspam\\b\r\n\r\n"
            "[de.*, !de.rec.*]\r\nScore: 50\r\nSubject: kernel\r\nScore: 20\r\nFrom: @example\\.org\r\n"
            "Subject: kernel\r\n");
  EXPECT_EQ(Tarnvel({"scoreview", "de.rec.fahrrad"}).out,
            "[*]\r\nScore: -100\r\nSubject: \\bspam\\b\r\n\r\n[de.rec.*]\r\nScore: =7\r\nSubject: kettenöl\r\n");
  EXPECT_EQ(Tarnvel({"scoreview", "alt.test"}).out, "[*]\r\nScore: -100\r\nSubject: \\bspam\\b\r\n");
}

TEST_F(ScoreE2eTest, ScoreTestOfStoredArticles) {
  const ProgramResult linux_article = Tarnvel({"scoretest", "<sample.1@tarnvel.example>"});
  EXPECT_EQ(linux_article.status, 0);
  // 70 is 50 plus 20: both de.* rules match, and the second lists its two conditions joined by &.
  // The [*] spam rule does not match, so it is absent from the list.
  EXPECT_EQ(linux_article.out,
            "Test-Group: de.comp.os.linux\r\nFinal-Score: 70\r\nMatch-List:\r\n"
            "+50 [de.*, !de.rec.*] Subject: kernel\r\n"
            "+20 [de.*, !de.rec.*] From: @example\\.org & Subject: kernel\r\n");
  EXPECT_EQ(Tarnvel({"scoretest", "<sample.4@tarnvel.example>"}).out,
            "Test-Group: de.rec.fahrrad\r\nFinal-Score: 7\r\nMatch-List:\r\n=7 [de.rec.*] Subject: kettenöl\r\n");
  EXPECT_EQ(Tarnvel({"scoretest", "<missing@x>"}).out, "ERROR: Message-ID \"<missing@x>\" not found.\r\n");
}

TEST_F(ScoreE2eTest, ScoreTestOfArticleFilesWithAnyLineEnds) {
  struct Case {
    const char* line_end;
    const char* newsgroups;
    const char* output;
  };
  // Header names match in any case, and spaces around the comma are allowed. The first listed
  // group is the test group, and without a Newsgroups line it is ?.?. The subject cheap SPAM here
  // matches \bspam\b, so matching ignores case.
  const Case cases[] = {
      {"\n", "Newsgroups: de.test,alt.test", "Test-Group: de.test\r\nFinal-Score: -100\r\nMatch-List:\r\n"},
      {"\r\n", "Newsgroups: de.test , alt.test", "Test-Group: de.test\r\nFinal-Score: -100\r\nMatch-List:\r\n"},
      {"\r", "NEWSGROUPS: alt.test", "Test-Group: alt.test\r\nFinal-Score: -100\r\nMatch-List:\r\n"},
      {"\n", nullptr, "Test-Group: ?.?\r\nFinal-Score: -100\r\nMatch-List:\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string article = std::string("From: x@example.org") + c.line_end;
    if (c.newsgroups) article += std::string(c.newsgroups) + c.line_end;
    article += std::string("Subject: cheap SPAM here") + c.line_end + c.line_end + "body" + c.line_end;
    const std::filesystem::path file = WriteFile("article" + std::to_string(n++), article);
    const ProgramResult result = Tarnvel({"scoretest", file.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(c.output) + "-100 [*] Subject: \\bspam\\b\r\n") << article;
  }
}

TEST_F(ScoreE2eTest, ScoreTestErrorLines) {
  EXPECT_EQ(Tarnvel({"scoretest"}).out, "ERROR: Missing article-file or Message-ID.\r\n");
  const std::string missing = (files_.path() / "missing").string();
  const ProgramResult result = Tarnvel({"scoretest", missing});
  EXPECT_EQ(result.status, 0);
  // The open failure comes back as German text that names the path twice.
  EXPECT_EQ(result.out, "ERROR: Loading file \"" + missing + "\":Datei " + missing + " kann nicht geöffnet werden\r\n");
}

TEST_F(ScoreE2eTest, ChangedRulesApplyWithoutRestart) {
  // The rule with the unclosed parenthesis is dropped and logged, while the rule after it still
  // counts, and the new file takes effect without a server restart.
  std::ofstream(server_->store_dir() / "scores", std::ios::binary) << "[alt.*]\nScore: 3\nSubject: (unclosed\nScore: 5\nSubject: test\n";
  EXPECT_EQ(Tarnvel({"scoretest", "<sample.3@tarnvel.example>"}).out,
            "Test-Group: alt.test\r\nFinal-Score: 5\r\nMatch-List:\r\n+5 [alt.*] Subject: test\r\n");
  std::ifstream log(server_->store_dir() / "quorbeld.log");
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("(unclosed"), std::string::npos) << logged;
}

}  // namespace
}  // namespace tarnvel::testing
