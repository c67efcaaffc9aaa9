// The help commands with small help and INI files beside a program path.
#include "app/help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include "app/conventional_words.h"
#include "app/tarnvel.h"
#include "base/error.h"
#include "support/temp_dir.h"

namespace tarnvel {
namespace {

// A line of 62 dashes, which frames the banner above and below.
const std::string kSeparator(62, '-');
// Every help topic starts with this banner; VersionWordPrintsTheBannerVersionLine checks that its
// version line equals VersionLine().
const std::string kBanner = "\r\n" + kSeparator + "\r\nTarnvel Vr. 0.93\r\nCommandline-utility for Quorbel, " +
                            "https://tarnvel.example.org/\r\nWritten by the Tarnvel developers.\r\n" +
                            "Pattern matching by the PCRE2 library.\r\n" + kSeparator + "\r\n";
// The usage lines for the general topic, printed before its help text.
const std::string kGeneral =
    "\r\ntarnvel help [ credits | info | groups | locate | delete | type | export\r\n"
    "         | import | grep | scoreview | scoretest ]\r\n";

class HelpTest : public ::testing::Test {
 protected:
  // The program path lies in the temporary directory, so the help and INI files are looked up
  // beside it, as the missing-file message shows.
  void SetUp() override { program_ = ProgramPath{dir_ + "/tarnvel"}; }

  void WriteFile(const std::string& name, const std::string& bytes) { temp_.Write(name, bytes); }
  std::string Help(const std::string& topic) {
    std::string output;
    Console console(&output);
    ShowHelp(topic, program_, console);
    return output;
  }

  testing::TempDir temp_;
  // temp_ is declared before dir_, so the directory exists before its path is read.
  const std::string dir_ = temp_.str();
  ProgramPath program_;
};

TEST_F(HelpTest, LanguageFromTheIniFileWithEnglishAsFallback) {
  WriteFile("tarnvel.dat", "[tarnvel info/de]\nDeutsch\n\n[tarnvel info/en]\nEnglish\n");
  struct Case {
    const char* ini;
    const char* shown;
  };
  // Section and key names match regardless of case, and blanks around key and value are trimmed,
  // including on CRLF lines. An unknown language, or the key in another section, falls back to the
  // English section.
  const Case cases[] = {
      {nullptr, "English"},
      {"[Setup]\nLanguage=de\n", "Deutsch"},
      {"[setup]\r\n  LANGUAGE =  DE  \r\n", "Deutsch"},
      {"[Setup]\nLanguage=fr\n", "English"},
      {"[Other]\nLanguage=de\n", "English"},
  };
  for (const Case& c : cases) {
    // The INI file is removed before every case, so a case without one truly has none; a failed
    // unlink on the first pass is harmless.
    unlink((dir_ + "/quorbel.ini").c_str());
    if (c.ini) WriteFile("quorbel.ini", c.ini);
    EXPECT_EQ(Help("info"), kBanner + "\r\ntarnvel info\r\n   " + c.shown + "\r\n") << (c.ini ? c.ini : "no ini");
  }
}

TEST_F(HelpTest, HeadersAreFoundWhateverTheirCaseAndTrailingBlanks) {
  WriteFile("tarnvel.dat", "[Tarnvel Info/EN]  \r\ntext\r\n");
  EXPECT_EQ(Help("info"), kBanner + "\r\ntarnvel info\r\n   text\r\n");
}

TEST_F(HelpTest, SectionBodyRules) {
  // Traced through info: a leading '#' is dropped, so "#" becomes an empty line, "#;x" shows ";x",
  // and a bracket after '#' is plain text. Each line gets three spaces of indent. Nothing from the
  // ";comment" line onward is shown. A blank-only body prints no text line, and of two identical
  // headers the first wins.
  WriteFile("tarnvel.dat",
            "[tarnvel info/en]\n#\n#;x\n  indented\n#[not a header\nlast\n;comment\nafter\n"
            "[tarnvel groups/en]\n \n"
            "[tarnvel type/en]\nfirst\n[tarnvel type/en]\nsecond\n");
  EXPECT_EQ(Help("info"), kBanner + "\r\ntarnvel info\r\n   \r\n   ;x\r\n     indented\r\n   [not a header\r\n   last\r\n");
  EXPECT_EQ(Help("groups"), kBanner + "\r\ntarnvel groups [groupname-patterns...]\r\n");
  EXPECT_EQ(Help("type"), kBanner + "\r\ntarnvel type [-number] groupname-patterns...\r\n   first\r\n");
}

TEST_F(HelpTest, NulEndsTheHelpFile) {
  // sizeof minus one drops only the literal's final NUL and keeps the embedded one. Nothing after
  // it is read, so delete finds no section.
  static constexpr char kFile[] = "[tarnvel locate/en]\nbefore\0[tarnvel delete/en]\nnever\n";
  WriteFile("tarnvel.dat", std::string(kFile, sizeof kFile - 1));
  EXPECT_EQ(Help("locate"), kBanner + "\r\ntarnvel locate \"<Message-ID>\"\r\n   before\r\n");
  EXPECT_EQ(Help("delete"), kBanner + "\r\ntarnvel delete \"<Message-ID>\"\r\n   <no help available>\r\n");
}

// The topics "" and "help" print the usage lines followed by the help and help all sections.
// Topics are case-sensitive, so "ALL", "Info" and unknown words print only the banner. The topic
// "all" prints the general part, then credits, then each command in order, ending with scoretest.
TEST_F(HelpTest, TopicsDecideWhatIsPrinted) {
  WriteFile("tarnvel.dat", "[tarnvel help/en]\nG\n[tarnvel help all/en]\nA\n[credits/en]\nC\n");
  const std::string general = kGeneral + "   G\r\n\r\ntarnvel help all\r\n   A\r\n";
  EXPECT_EQ(Help(""), kBanner + general);
  EXPECT_EQ(Help("help"), kBanner + general);
  EXPECT_EQ(Help("credits"), kBanner + "\r\nCredits\r\n   C\r\n");
  EXPECT_EQ(Help("ALL"), kBanner);
  EXPECT_EQ(Help("Info"), kBanner);
  EXPECT_EQ(Help("nonsense"), kBanner);
  const std::string all = Help("all");
  EXPECT_EQ(all.find(kBanner + general + "\r\nCredits\r\n   C\r\n\r\ntarnvel info\r\n   <no help available>\r\n"), 0u);
  EXPECT_TRUE(all.ends_with("\r\ntarnvel scoretest ( article-file | Message-ID )\r\n   <no help available>\r\n"));
}

TEST_F(HelpTest, MissingHelpFileIsReportedBeforeTheBanner) {
  EXPECT_EQ(Help("info"), "\r\nHelpfile " + dir_ + "/tarnvel.dat not found\r\n" + kBanner +
                              "\r\ntarnvel info\r\n   <no help available>\r\n");
}

TEST_F(HelpTest, UnreadableHelpFileEscapes) {
  // A directory at the help file's path exists but cannot be opened as a file. This raises
  // EFOpenError instead of the missing-file message.
  mkdir((dir_ + "/tarnvel.dat").c_str(), 0700);  // exists, cannot be read as a file
  try {
    Help("info");
    FAIL() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.Message(), "Datei " + dir_ + "/tarnvel.dat kann nicht geöffnet werden");
  }
}

TEST_F(HelpTest, TheEntryRoutesHelpWordsWithoutTheServer) {
  WriteFile("tarnvel.dat", "[credits/en]\nC\n[tarnvel help/en]\nG\n");
  struct Case {
    std::vector<std::string> args;
    std::string topic;
  };
  // "?", "help" in any case and "--help" in any case choose a topic from the next word. "Credits"
  // is itself the credits topic, so the word after it is ignored.
  const Case cases[] = {
      {{}, ""}, {{"?"}, ""}, {{"HELP"}, ""}, {{"?", "all"}, "all"},
      {{"help", "credits"}, "credits"}, {{"Credits", "info"}, "credits"},
      {{"--help"}, ""}, {{"--HELP", "all"}, "all"}, {{"--help", "grep"}, "grep"},
  };
  for (const Case& c : cases) {
    std::string output;
    Console console(&output);
    // The factory fails the test if it is called, which proves that the help words never create a
    // server.
    const int status = RunCommandLine(Arguments(c.args), program_, console, []() -> std::unique_ptr<AutomationObject> {
      ADD_FAILURE() << "the help commands attach to no server";
      return nullptr;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, Help(c.topic));
  }
}

TEST_F(HelpTest, VersionWordPrintsTheBannerVersionLine) {
  EXPECT_NE(kBanner.find("\r\n" + std::string(VersionLine()) + "\r\n"), std::string::npos);
  EXPECT_EQ(VersionLine(), "Tarnvel Vr. " TARNVEL_PROJECT_VERSION);
  // Both spellings print only the version line, ignore later words and return 0.
  for (const char* word : {"--version", "--Version"}) {
    std::string output;
    Console console(&output);
    const int status = RunCommandLine(Arguments({word, "ignored"}), program_, console,
                                      []() -> std::unique_ptr<AutomationObject> {
                                        ADD_FAILURE() << "--version attaches to no server";
                                        return nullptr;
                                      });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "Tarnvel Vr. 0.93\r\n");
  }
}

}  // namespace
}  // namespace tarnvel
