// The import as a shell runs it: from a pipe, compressed, and with its
// progress line on a terminal (script gives it a pseudo-terminal).
#include <string>

#include "e2e/e2e_fixture.h"

namespace tarnvel::testing {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class ImportE2eTest : public E2eTest {
 protected:
  void SetUp() override { StartServer(); }

  // Runs a shell command line.
  static ProgramResult Shell(const std::string& command) { return RunProgram("/bin/sh", {"-c", command}); }
  // The same under a pseudo-terminal; its output is what the terminal got.
  static ProgramResult OnTerminal(const std::string& command) {
    return RunProgram("/usr/bin/script", {"-q", "-e", "-c", command, "/dev/null"});
  }
};

TEST_F(ImportE2eTest, CompressedStandardInputShowsWhatTheFileShows) {
  const ProgramResult from_file = Tarnvel({"import", "-t", Samples("sample.mbox")});
  ASSERT_EQ(from_file.status, 0);
  for (const char* compressor : {"gzip -c", "xz -c", "cat"}) {
    const ProgramResult piped = Shell(std::string(compressor) + " < " + Quoted(Samples("sample.mbox")) + " | " +
                                      Quoted(tarnvel_.string()) + " import -t -");
    EXPECT_EQ(piped.status, 0) << compressor;
    EXPECT_EQ(piped.out, from_file.out) << compressor;
    EXPECT_EQ(piped.err, "") << compressor;
  }
}

// Two articles with a pause between them: the status line is drawn in place
// on the terminal, then cleared; the results go to the file unchanged. With
// standard error in a file nothing is written to it.
TEST_F(ImportE2eTest, ProgressIsDrawnOnATerminalOnly) {
  const std::string article = "Newsgroups: t.e2e\r\nSubject: x\r\n\r\nbody\r\n";
  const std::string entry = "#! rnews " + std::to_string(article.size()) + "\r\n" + article;
  const std::string part = WriteFile("part", entry).string();
  const std::string feed = "(cat " + Quoted(part) + "; sleep 1; cat " + Quoted(part) + ") | " +
                           Quoted(tarnvel_.string()) + " import -t -";
  const std::string out = (files_.path() / "out").string();

  const ProgramResult terminal = OnTerminal(feed + " > " + Quoted(out));
  ASSERT_EQ(terminal.status, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("\r0.0 MB, 2 recognized, 0 imported"), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find(" stdin\x1b[K"), std::string::npos) << terminal.out;
  EXPECT_TRUE(terminal.out.ends_with("\r\x1b[K")) << terminal.out;
  const ProgramResult shown = Shell("cat " + Quoted(out));
  const std::string expected = "### IMPORT ###\r\n" + article + "\r\n### IMPORT ###\r\n" + article +
                               "\r\n# Recognized  : 2\r\n# Imported/New: 0\r\n";
  EXPECT_TRUE(shown.out.starts_with(expected)) << shown.out;

  const std::string err = (files_.path() / "err").string();
  const ProgramResult redirected = OnTerminal(feed + " > " + Quoted(out) + " 2> " + Quoted(err));
  EXPECT_EQ(redirected.status, 0);
  EXPECT_EQ(redirected.out, "");
  EXPECT_EQ(Shell("cat " + Quoted(err)).out, "");
  EXPECT_TRUE(Shell("cat " + Quoted(out)).out.starts_with(expected));
}

}  // namespace
}  // namespace tarnvel::testing
