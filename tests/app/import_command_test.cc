/*
 * Tests the import command in two layers. First, the option scanner is checked alone, against a
 * table of argument lists and the ImportOptions each must yield. Then the whole command runs
 * through ImportCommandTest against a fake server whose log records every NewsImport and
 * ControlFlush call. Each command test writes input into the fixture's temporary directory, runs
 * Import with paths or masks, and compares the logged calls, the flush count and the printed
 * summary. Failure tests check that the error escapes as an exception with no summary and no
 * flush, leaving only the messages handed over before it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/import_options.h"
#include "support/temp_dir.h"
#include "rpc/ole_error.h"
#include "base/error.h"
#include "app/import_fixture.h"

namespace tarnvel {

// Readable failure messages for the option table.
void PrintTo(const ImportOptions& o, std::ostream* os) {
  *os << "{ih=" << o.IgnoreHistory << " fa=" << o.StrictFromLines << " na=" << o.OnlyExisting
      << " go='" << o.ImportGroups << "' t=" << o.ShowOnly << " x=" << o.PlainText << " files=[";
  // Each selection is quoted and followed by a space, so an empty selection or one with a trailing
  // blank stays visible, e.g. ['a.msg' '' ].
  for (const std::string& f : o.FileSelections) *os << "'" << f << "' ";
  *os << "]}";
}

namespace testing {
namespace {

// ---------------------------------------------------------------------------
// Option scan

struct ScanCase {
  // The table leaves out the "import" word; the loop puts it in front before scanning.
  std::vector<std::string> args;  // after the command word
  // Expected flags for -ih, -fa and -na, in that order.
  bool ih, fa, na;
  std::string groups;
  // Expected flags for -t and -x.
  bool t, x;
  // Expected non-option arguments, in the order given and with duplicates kept.
  std::vector<std::string> selections;
};

// clang-format off
const ScanCase kScanCases[] = {
    // args; -ih, -fa, -na; -go text; -t, -x; file selections
    {{}, false, false, false, "", false, false, {}},
    {{"-ih"}, true, false, false, "", false, false, {}},
    {{"-fa"}, false, true, false, "", false, false, {}},
    {{"-na"}, false, false, true, "", false, false, {}},
    {{"-t"}, false, false, false, "", true, false, {}},
    {{"-x"}, false, false, false, "", false, true, {}},
    {{"-gode.test,de.alt"}, false, false, false, "de.test,de.alt", false, false, {}},
    {{"-goa", "-gob"}, false, false, false, "b", false, false, {}},
    {{"-goa", "-go"}, false, false, false, "", false, false, {}},
    {{"-go-t"}, false, false, false, "-t", false, false, {}},
    // Options count wherever they stand; selections keep order and duplicates.
    {{"a.msg", "-t", "*.mbox", "-x", "a.msg"}, false, false, false, "", true, true,
     {"a.msg", "*.mbox", "a.msg"}},
    // Only the exact words are options; everything else is a selection.
    {{"-IH", "-y", "-t ", "-ihx", "--t", "-g", "-Go", "-ta", "-"},
     false, false, false, "", false, false,
     {"-IH", "-y", "-t ", "-ihx", "--t", "-g", "-Go", "-ta", "-"}},
};
// clang-format on

TEST(ScanImportOptionsTest, Table) {
  // Every case compares the whole scanned ImportOptions, so a flag set by mistake fails as surely
  // as one that was missed.
  for (const ScanCase& c : kScanCases) {
    // The scanner gets the full command line, command word first: the case {"-t"} becomes
    // {"import", "-t"}.
    std::vector<std::string> line = {"import"};
    line.insert(line.end(), c.args.begin(), c.args.end());
    ImportOptions expected;
    expected.IgnoreHistory = c.ih;
    expected.StrictFromLines = c.fa;
    expected.OnlyExisting = c.na;
    expected.ImportGroups = c.groups;
    expected.ShowOnly = c.t;
    expected.PlainText = c.x;
    expected.FileSelections = c.selections;
    // The loop has no case index, so the streamed arguments name the failing row.
    EXPECT_EQ(ScanImportOptions(Arguments(line)), expected)
        << "args: " << ::testing::PrintToString(c.args);
  }
}

// Text after -go is kept to 255 characters. 255 'g' plus "overflow" keeps the 255 'g', and exactly
// 255 passes whole, so the bound is neither one short nor one long.
TEST(ScanImportOptionsTest, GroupsAreCutAfter255Characters) {
  const std::string kept(255, 'g');
  EXPECT_EQ(ScanImportOptions(Arguments({"import", "-go" + kept + "overflow"})).ImportGroups, kept);
  EXPECT_EQ(ScanImportOptions(Arguments({"import", "-go" + kept})).ImportGroups, kept);
}

// ---------------------------------------------------------------------------
// The command against the fake server

TEST_F(ImportCommandTest, NoSelectionsPrintsZeroCountsAndCallsNothing) {
  // Even with no selection, the summary prints with zero counts and the server sees no call at
  // all, not even a flush.
  Import({});
  EXPECT_EQ(output_, Summary(0, 0));
  EXPECT_TRUE(server_.Log().empty());
}

// "-y" and "-IH" are not options, so they become selections that match nothing. "*.MSG" does not
// match a.msg, and a mask under a missing directory is no error. Only the summary reaches output_.
TEST_F(ImportCommandTest, UnmatchedMasksAndMisspeltOptionsGiveNoOtherOutput) {
  dir_.Write("a.msg", MessageFile("a"));
  Import({"-y", "-IH", dir_ / "*.none", dir_ / "missing/*", dir_ / "*.MSG"});
  EXPECT_EQ(output_, Summary(0, 0));
  EXPECT_TRUE(server_.Log().empty());
}

// One NewsImport per message in file order, then a single ControlFlush for the whole run.
TEST_F(ImportCommandTest, HandsOverEveryMessageInOrderThenFlushesOnce) {
  WriteMbox("box.mbox", {"one", "two", "three"});
  Import({dir_ / "box.mbox"});
  const std::vector<std::string> expected = {ImportCall(Message("one")), ImportCall(Message("two")),
                                             ImportCall(Message("three"))};
  EXPECT_EQ(ImportCalls(), expected);
  EXPECT_EQ(FlushCount(), 1u);
  // The flush comes after every import, as the last logged call.
  EXPECT_EQ(server_.Log().back(), "ControlFlush()");
  EXPECT_EQ(output_, Summary(3, 3));
}

// An option list and the group text and flags the server must receive for it.
struct PassOnCase {
  std::vector<std::string> options;
  std::string groups;
  bool ignore_history;
  bool only_existing;
};

const PassOnCase kPassOnCases[] = {
    {{}, "", false, false},
    {{"-ih"}, "", true, false},
    {{"-na"}, "", false, true},
    {{"-na", "-ih"}, "", true, true},
    {{"-gode.test,de.alt"}, "de.test,de.alt", false, false},
    {{"-goa", "-gob", "-ih"}, "b", true, false},
    {{"-goa", "-go"}, "", false, false},
};

// One file is reused. Each Import appends to the log, so back() is the call of the run just made.
TEST_F(ImportCommandTest, PassesGroupsAndFlagsToTheServer) {
  dir_.Write("a.msg", MessageFile("a"));
  for (const PassOnCase& c : kPassOnCases) {
    // Options after the selection count as well.
    std::vector<std::string> args = {dir_ / "a.msg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Import(args);
    // E.g. {"-goa", "-gob", "-ih"}: the last -go wins, giving "b", and ignore_history is true.
    EXPECT_EQ(ImportCalls().back(),
              ImportCall(Message("a"), c.groups, c.ignore_history, c.only_existing))
        << "options: " << ::testing::PrintToString(c.options);
  }
}

// 255 'g' plus 45 'x' on the command line: only the 255 'g' reach the server.
TEST_F(ImportCommandTest, PassesOnlyTheFirst255GroupCharacters) {
  dir_.Write("a.msg", MessageFile("a"));
  const std::string kept(255, 'g');
  Import({"-go" + kept + std::string(45, 'x'), dir_ / "a.msg"});
  EXPECT_EQ(ImportCalls(), std::vector<std::string>{ImportCall(Message("a"), kept)});
}

TEST_F(ImportCommandTest, RefusedMessagesAreRecognizedButNotImported) {
  // Four messages, one answer each. answers.at() throws if the command makes a fifth call.
  WriteMbox("box.mbox", {"one", "two", "three", "four"});
  // The result is taken as a truth value: -1 and true count, 0 and false do not.
  const std::vector<Variant> answers = {Variant(int32_t{-1}), Variant(false), Variant(int32_t{0}),
                                        Variant(true)};
  // Shared by every call of the handler, so call n gets answers[n].
  size_t call = 0;
  server_.On("NewsImport", [&](std::vector<Variant>&) { return answers.at(call++); });
  Import({dir_ / "box.mbox"});
  // 4 recognized; 2 imported, from the -1 and true answers.
  EXPECT_EQ(output_, Summary(4, 2));
  // One accepted message is enough for the flush.
  EXPECT_EQ(FlushCount(), 1u);
}

// The flush happens only when some import was answered as taken. Here both answers are false, so
// the log shows two calls and no flush.
TEST_F(ImportCommandTest, NoFlushWhenTheServerTookNothing) {
  WriteMbox("box.mbox", {"one", "two"});
  server_.Returns("NewsImport", Variant(false));
  Import({dir_ / "box.mbox"});
  EXPECT_EQ(ImportCalls().size(), 2u);
  EXPECT_EQ(FlushCount(), 0u);
  EXPECT_EQ(output_, Summary(2, 0));
}

// A header with no empty line after it counts as recognized but is never sent. With -t, no "###
// IMPORT ###" block is written for it either, only the summary.
TEST_F(ImportCommandTest, MessageWithoutEmptyLineIsCountedButNeitherImportedNorShown) {
  dir_.Write("header-only.msg", "Subject: no body\nX-Other: value\n");
  Import({dir_ / "header-only.msg"});
  EXPECT_EQ(output_, Summary(1, 0));
  EXPECT_TRUE(server_.Log().empty());

  output_.clear();
  Import({"-t", dir_ / "header-only.msg"});
  EXPECT_EQ(output_, Summary(1, 0));
}

// Separators back to back or at the end make empty pieces. These are neither sent nor counted, so
// the count is 1 and not 3.
TEST_F(ImportCommandTest, EmptyResultsOfTheSplitterAreNotCounted) {
  // Two separators in a row, and one as the last line, give empty results.
  dir_.Write("box.mbox", kSeparator + kSeparator + MessageFile("one") + kSeparator);
  Import({dir_ / "box.mbox"});
  EXPECT_EQ(ImportCalls(), std::vector<std::string>{ImportCall(Message("one"))});
  EXPECT_EQ(output_, Summary(1, 1));
}

// -t writes each message after a "### IMPORT ###" line, adds one CR LF, counts 0 imported and
// makes no server call.
TEST_F(ImportCommandTest, ShowOnlyWritesEachMessageAndCallsNothing) {
  WriteMbox("box.mbox", {"one", "two"});
  Import({"-t", dir_ / "box.mbox"});
  // The message already ends in CR LF, so an empty line follows it.
  EXPECT_EQ(output_,
            "### IMPORT ###\r\nSubject: one\r\n\r\nbody of one\r\n\r\n"
            "### IMPORT ###\r\nSubject: two\r\n\r\nbody of two\r\n\r\n" +
                Summary(2, 0));
  EXPECT_TRUE(server_.Log().empty());
}

// Line ends are taken from the file. Here they are CR LF, so the bare LF inside the body is not
// split, and the two high bytes are copied as they are.
TEST_F(ImportCommandTest, ShowOnlyWritesTheMessageBytesUnchanged) {
  // CR LF file: a bare LF stays inside its line, and 8-bit bytes pass.
  dir_.Write("raw.msg", "Subject: \xE4\xF6\r\n\r\nline\nstill line\r\n");
  Import({"-t", dir_ / "raw.msg"});
  EXPECT_EQ(output_,
            "### IMPORT ###\r\nSubject: \xE4\xF6\r\n\r\nline\nstill line\r\n\r\n" + Summary(1, 0));
}

// A file with no recognizable batch, mailbox or message is skipped. With -x it becomes one
// message: a made header whose Subject names the file and its directory with a trailing slash,
// then an empty line, then the text with LF turned into CR LF.
TEST_F(ImportCommandTest, FilesWithNothingReadableArePassedOverUnlessPlainText) {
  dir_.Write("words.txt", "just some words\nand more\n");
  Import({dir_ / "words.txt"});
  EXPECT_EQ(output_, Summary(0, 0));
  EXPECT_TRUE(server_.Log().empty());

  output_.clear();
  Import({"-x", dir_ / "words.txt"});
  EXPECT_EQ(output_, Summary(1, 1));
  ASSERT_EQ(ImportCalls().size(), 1u);
  const std::string call = ImportCalls()[0];
  EXPECT_NE(call.find("Subject: [FILE] words.txt (" + dir_.str() + "/)\r\n"), std::string::npos)
      << call;
  // The rest of the expected call text shows default group text and flags after the body.
  EXPECT_NE(call.find("\r\n\r\njust some words\r\nand more\r\n\", \"\", false, false)"),
            std::string::npos)
      << call;
}

// With -x an mbox is not split: the whole file, separator lines included, becomes one message. The
// empty file gives no message, so the summary is 1 recognized, 1 imported.
TEST_F(ImportCommandTest, PlainTextMakesAnMboxOneMessageAndAnEmptyFileNone) {
  WriteMbox("box.mbox", {"one", "two"});
  dir_.Write("empty.mbox", "");
  Import({"-x", dir_ / "*.mbox"});
  EXPECT_EQ(output_, Summary(1, 1));
  ASSERT_EQ(ImportCalls().size(), 1u);
  // kSeparator without its final LF, followed by CR LF: the separator survives as an ordinary body
  // line.
  EXPECT_NE(ImportCalls()[0].find("\r\n\r\n" + kSeparator.substr(0, kSeparator.size() - 1) +
                                  "\r\nSubject: one\r\n"),
            std::string::npos);
}

// Without -fa, the body line "From here on" opens a new message. With -fa, it stays in the body of
// the first message.
TEST_F(ImportCommandTest, StrictFromLinesKeepsFromLinesWithoutColonInTheBody) {
  dir_.Write("box.mbox", kSeparator + "Subject: one\n\nFrom here on\nrest\n");

  Import({dir_ / "box.mbox"});
  // The body line opens a second message, which has no header left.
  EXPECT_EQ(ImportCalls(), std::vector<std::string>{ImportCall("Subject: one\r\n\r\n")});
  // The second piece has no header, so it is counted as recognized but not imported: 2 and 1.
  EXPECT_EQ(output_, Summary(2, 1));

  output_.clear();
  Import({dir_ / "box.mbox", "-fa"});
  EXPECT_EQ(ImportCalls().back(), ImportCall("Subject: one\r\n\r\nFrom here on\r\nrest\r\n"));
  EXPECT_EQ(output_, Summary(1, 1));
}

// Matches come in name order: ".h.msg" sorts before "a.msg". Hidden files match "*". The directory
// c.msg and the link d.msg that points to it are skipped. "?.msg" matches a.msg and b.msg again,
// giving 5 calls and still one flush.
TEST_F(ImportCommandTest, MatchesInNameOrderHiddenIncludedDirectoriesPassedOver) {
  dir_.Write("b.msg", MessageFile("b"));
  dir_.Write("a.msg", MessageFile("a"));
  dir_.Write(".h.msg", MessageFile("h"));
  dir_.MakeDir("c.msg");
  dir_.Link("c.msg", "d.msg");
  // The same files twice, through two masks: each time they are read again.
  Import({dir_ / "*.msg", dir_ / "?.msg"});
  const std::vector<std::string> expected = {ImportCall(Message("h")), ImportCall(Message("a")),
                                             ImportCall(Message("b")), ImportCall(Message("a")),
                                             ImportCall(Message("b"))};
  EXPECT_EQ(ImportCalls(), expected);
  EXPECT_EQ(output_, Summary(5, 5));
  EXPECT_EQ(FlushCount(), 1u);
}

// Selections are not merged: the same path twice is read and sent twice.
TEST_F(ImportCommandTest, SameSelectionTwiceReadsTwice) {
  dir_.Write("a.msg", MessageFile("a"));
  Import({dir_ / "a.msg", dir_ / "a.msg"});
  EXPECT_EQ(ImportCalls(), std::vector<std::string>(2, ImportCall(Message("a"))));
}

// Relative selections are resolved before use. "sub/../sub/notes.*" from the temp directory names
// the file's directory as <dir>/sub/ in the made Subject.
TEST_F(ImportCommandTest, RelativeSelectionsAreReadAsFullPaths) {
  dir_.MakeDir("sub");
  // The file ends without LF, yet the message body below ends with "b\r\n".
  dir_.Write("sub/notes.txt", "a\nb");
  dir_.Write("a.msg", MessageFile("a"));
  // The current directory is changed for the relative paths and restored when cd leaves scope at
  // the end of the test.
  ScopedCurrentDir cd(dir_.path());
  Import({"-x", "sub/../sub/notes.*", "./a.msg"});
  ASSERT_EQ(ImportCalls().size(), 2u);
  // The made header names the file's full directory.
  EXPECT_NE(ImportCalls()[0].find("Subject: [FILE] notes.txt (" + dir_.str() + "/sub/)\r\n"),
            std::string::npos)
      << ImportCalls()[0];
  EXPECT_NE(ImportCalls()[0].find("\r\n\r\na\r\nb\r\n\""), std::string::npos);
  EXPECT_NE(ImportCalls()[1].find("Subject: [FILE] a.msg (" + dir_.str() + "/)\r\n"),
            std::string::npos);
}

// b.msg is a link to nothing. a.msg sorts first and is sent; opening b.msg then throws
// EFOpenError, which ends the run before the summary and the flush.
TEST_F(ImportCommandTest, UnreadableFileEndsTheRunAfterEarlierMessages) {
  dir_.Write("a.msg", MessageFile("a"));
  dir_.Link("missing", "b.msg");
  EXPECT_THROW(Import({dir_ / "*.msg"}), EFOpenError);
  EXPECT_EQ(ImportCalls(), std::vector<std::string>{ImportCall(Message("a"))});
  EXPECT_EQ(FlushCount(), 0u);
  EXPECT_EQ(output_, "");
}

TEST_F(ImportCommandTest, FileWithoutReadPermissionEscapes) {
  // A process running as root can read a file with no permission bits, so the test would not fail
  // there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  dir_.Write("locked.msg", MessageFile("a"));
  std::filesystem::permissions(dir_ / "locked.msg", std::filesystem::perms::none);
  EXPECT_THROW(Import({dir_ / "locked.msg"}), EFOpenError);
  EXPECT_EQ(output_, "");
}

// An rnews batch is a "#! rnews <count>" line followed by exactly that many bytes. The second
// count is followed by "x", so it fails to convert after the first article was already sent.
TEST_F(ImportCommandTest, RnewsCountThatIsNoNumberEndsTheRunAfterEarlierArticles) {
  const std::string first = MessageFile("one");
  const std::string second = MessageFile("two");
  dir_.Write("batch.rnews", "#! rnews " + std::to_string(first.size()) + "\n" + first +
                                "#! rnews " + std::to_string(second.size()) + "x\n" + second);
  EXPECT_THROW(Import({dir_ / "batch.rnews"}), EConvertError);
  EXPECT_EQ(ImportCalls(), std::vector<std::string>{ImportCall(Message("one"))});
  EXPECT_EQ(FlushCount(), 0u);
  EXPECT_EQ(output_, "");
}

TEST_F(ImportCommandTest, FailingServerCallEndsTheRun) {
  WriteMbox("box.mbox", {"one", "two"});
  // Every NewsImport fails with this error code. The EOleError escapes at the first message,
  // before any flush or summary.
  server_.Fails("NewsImport", 0x80020009u);
  EXPECT_THROW(Import({dir_ / "box.mbox"}), EOleError);
  EXPECT_EQ(FlushCount(), 0u);
  EXPECT_EQ(output_, "");
}

// A failing import at message k, with imports in flight (the server halts
// after a failure) and one after another (an older server): the failure
// ends the run with exactly the k-1 messages before it stored, no summary
// and no flush; and nothing after it was taken.
class ImportFailureTest : public ImportCommandTest,
                          public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// k is the 1-based index of the message whose import fails. in_flight selects whether the fake
// offers ControlHaltOnError.
TEST_P(ImportFailureTest, LeavesExactlyTheMessagesBeforeIt) {
  const auto [k, in_flight] = GetParam();
  const int messages = 150;
  std::vector<std::string> subjects;
  for (int i = 1; i <= messages; ++i) subjects.push_back("m" + std::to_string(i));
  WriteMbox("box.mbox", subjects);
  // With ControlHaltOnError forgotten by the fake, the run is the one-after-another case.
  if (!in_flight) server_.Forget("ControlHaltOnError");
  std::vector<std::string> stored;
  // The handler fails the k-th call it receives, i.e. when k-1 texts are stored. For k=1 it fails
  // the very first call.
  server_.On("NewsImport", [&](std::vector<Variant>& args) -> Variant {
    if (static_cast<int>(stored.size()) + 1 == k) throw EOleError::ServerError("Disk full");
    // Only calls that were answered are recorded, so stored is what the server kept, not what was
    // sent.
    stored.push_back(args[0].AsString());
    return true;
  });
  try {
    Import({dir_ / "box.mbox"});
    // Reached only if Import returns without throwing.
    ADD_FAILURE() << "no failure";
  } catch (const EOleError& error) {
    EXPECT_EQ(error.Message(), "Disk full");
  }
  // ASSERT, because stored.back() below needs at least k-1 entries.
  ASSERT_EQ(static_cast<int>(stored.size()), k - 1);
  // For k=1 nothing is stored and there is no last message to check.
  if (k > 1) {
    EXPECT_EQ(stored.back(), Message("m" + std::to_string(k - 1)));
  }
  EXPECT_EQ(FlushCount(), 0u);
  EXPECT_EQ(output_, "");
  // One call after another sends nothing after the failure.
  if (!in_flight) {
    // k-1 accepted calls plus the failing one, and none after it.
    EXPECT_EQ(static_cast<int>(ImportCalls().size()), k);
  }
}

// Failure at the first, a middle and the last of 150 messages, in both modes: six runs.
INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, ImportFailureTest,
                         ::testing::Combine(::testing::Values(1, 70, 150), ::testing::Bool()));

// Every third answer is false. Of 200 calls, 66 (numbers 3, 6, …, 198) are refused, so 134 are
// counted as imported.
TEST_F(ImportCommandTest, WithImportsInFlightEveryAnswerIsCounted) {
  std::vector<std::string> subjects;
  for (int i = 1; i <= 200; ++i) subjects.push_back("m" + std::to_string(i));
  WriteMbox("box.mbox", subjects);
  int calls = 0;
  // The pre-increment makes the first call number 1, and 1 % 3 != 0 gives true.
  server_.On("NewsImport", [&](std::vector<Variant>&) { return Variant(++calls % 3 != 0); });
  Import({dir_ / "box.mbox"});
  EXPECT_EQ(output_,
            "# Recognized  : 200\r\n# Imported/New: 134\r\n"
            " Please look for warnings in your Quorbel-Log if you want to know if your articles "
            "could be import.\r\n");
  // Halt-on-error is requested exactly once, with true, before the imports.
  EXPECT_EQ(server_.LogOf("ControlHaltOnError"), std::vector<std::string>{"ControlHaltOnError(true)"});
  EXPECT_EQ(FlushCount(), 1u);
}

}  // namespace
}  // namespace testing
}  // namespace tarnvel
