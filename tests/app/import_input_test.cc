// What the import reads besides plain files found by masks: standard input,
// compressed files; and what it warns about on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/import_fixture.h"
#include "base/error.h"
#include "support/compressors.h"
#include "sys/unique_fd.h"

namespace tarnvel::testing {
namespace {

// Standard input of this process comes from `fd` while the object lives.
class ScopedStandardInput {
 public:
  // dup keeps a copy of the current standard input so the destructor can put it back. dup2 then
  // makes fd the process's descriptor 0. fd itself stays the caller's and must outlive this
  // object.
  explicit ScopedStandardInput(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
  ~ScopedStandardInput() { ::dup2(saved_.get(), STDIN_FILENO); }
  // A copy would restore standard input a second time from the same saved descriptor.
  ScopedStandardInput(const ScopedStandardInput&) = delete;
  ScopedStandardInput& operator=(const ScopedStandardInput&) = delete;

 private:
  UniqueFd saved_;
};

// A pipe already holding `bytes` (less than a pipe's buffer) and closed
// behind them, for standard input.
UniqueFd PipeHolding(const std::string& bytes) {
  int fds[2];
  // Both ends get close-on-exec so they do not pass into child processes.
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]);
  const UniqueFd write_end(fds[1]);
  // All bytes are written before anyone reads. A payload larger than the pipe buffer would block
  // here.
  EXPECT_EQ(::write(write_end.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // write_end goes out of scope on return, so the reader meets end of input right after the bytes.
  return read_end;
}

UniqueFd OpenForReading(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

// Prefix of every warning line on standard error.
const std::string kWarning = "tarnvel import: ";

class ImportInputTest : public ImportCommandTest {
 protected:
  // The same bytes WriteMbox writes, returned instead, for pipes and compressors.
  std::string MboxBytes(const std::vector<std::string>& subjects) {
    std::string bytes;
    for (const std::string& subject : subjects) bytes += kSeparator + MessageFile(subject);
    return bytes;
  }

  // The NewsImport calls of one Import run.
  std::vector<std::string> CallsOf(const std::vector<std::string>& args) {
    // The log keeps growing over runs. The length before the run marks where this run's calls
    // begin.
    const size_t before = ImportCalls().size();
    Import(args);
    const std::vector<std::string> calls = ImportCalls();
    return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
  }
};

// "-" selects standard input. Options given after it still apply to its messages, and a clean
// mailbox writes nothing to standard error.
TEST_F(ImportInputTest, DashReadsStandardInputWithEveryOption) {
  const UniqueFd pipe = PipeHolding(MboxBytes({"one", "two"}));
  ScopedStandardInput in(pipe.get());
  Import({"-", "-gode.test", "-ih", "-na"});
  const std::vector<std::string> expected = {ImportCall(Message("one"), "de.test", true, true),
                                             ImportCall(Message("two"), "de.test", true, true)};
  EXPECT_EQ(ImportCalls(), expected);
  EXPECT_EQ(output_, Summary(2, 2));
  EXPECT_EQ(errors_, "");
}

// -fa keeps "From here on" in the body, and -t only shows the message.
TEST_F(ImportInputTest, DashWithShowOnlyAndStrictFromLines) {
  const UniqueFd pipe = PipeHolding(kSeparator + "Subject: one\n\nFrom here on\n");
  ScopedStandardInput in(pipe.get());
  Import({"-fa", "-t", "-"});
  EXPECT_EQ(output_, "### IMPORT ###\r\nSubject: one\r\n\r\nFrom here on\r\n\r\n" + Summary(1, 0));
  EXPECT_TRUE(server_.Log().empty());
}

// Compressed standard input is unpacked as a compressed file is.
TEST_F(ImportInputTest, CompressedStandardInputAndFilesGiveTheSameMessages) {
  // Each compressor is fed the same mailbox, once as a file and once through a pipe. Both must
  // give the same two calls.
  const std::string mbox = MboxBytes({"one", "two"});
  const std::vector<std::string> expected = {ImportCall(Message("one")), ImportCall(Message("two"))};
  for (const Compressor& compressor : kCompressors) {
    SCOPED_TRACE(compressor.name);
    const std::string packed = Compressed(dir_, mbox, compressor);
    // One file name is reused for every compressor, so the format is found from the bytes and not
    // from the extension.
    dir_.Write("box.packed", packed);
    EXPECT_EQ(CallsOf({dir_ / "box.packed"}), expected);
    const UniqueFd pipe = PipeHolding(packed);
    // Scoped to the loop body: standard input is restored at the end of each iteration.
    ScopedStandardInput in(pipe.get());
    EXPECT_EQ(CallsOf({"-"}), expected);
  }
}

// Plain text from standard input: named "stdin" with no directory; dated
// as the file standard input comes from, or now when it is a pipe.
TEST_F(ImportInputTest, PlainTextFromStandardInput) {
  // The file's times are set to a fixed value; the Date header expected below is built from it.
  const std::string path = dir_.Write("notes.txt", "a\nb");
  const timespec times[2] = {{946818247, 0}, {946818247, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  {
    const UniqueFd file = OpenForReading(path);
    ScopedStandardInput in(file.get());
    Import({"-x", "-"});
  }
  ASSERT_EQ(ImportCalls().size(), 1u);
  const std::string call = ImportCalls()[0];
  // Empty parentheses: standard input has no directory to name.
  EXPECT_NE(call.find("\r\nSubject: [FILE] stdin ()\r\nFrom: \"stdin\" <import@tarnvel.invalid>\r\n"
                      "Date: Sun, 02 Jan 2000 13:04:06 GMT\r\n"),
            std::string::npos)
      << call;
  EXPECT_NE(call.find("\r\n\r\na\r\nb\r\n\""), std::string::npos) << call;

  const UniqueFd pipe = PipeHolding("a\nb");
  ScopedStandardInput in(pipe.get());
  const std::vector<std::string> from_pipe = CallsOf({"-x", "-"});
  ASSERT_EQ(from_pipe.size(), 1u);
  EXPECT_NE(from_pipe[0].find("\r\nSubject: [FILE] stdin ()\r\n"), std::string::npos);
  // A pipe has no file time, so the fixed date must not appear.
  EXPECT_EQ(from_pipe[0].find("Date: Sun, 02 Jan 2000"), std::string::npos);
}

// "-" alone means standard input, so a file with that name must be given with a path.
TEST_F(ImportInputTest, AFileNamedDashIsReachedAsDotSlashDash) {
  dir_.Write("-", MessageFile("dash"));
  ScopedCurrentDir cd(dir_.path());
  Import({"./-"});
  EXPECT_EQ(ImportCalls(), std::vector<std::string>{ImportCall(Message("dash"))});
}

// A file name holding a line break must not add a header line.
TEST_F(ImportInputTest, FileNameCannotInjectHeaderLines) {
  // The name holds an LF; the mask "n*" picks it up.
  dir_.Write("n\nNewsgroups: inj", "text\n");
  Import({"-x", dir_ / "n*"});
  ASSERT_EQ(ImportCalls().size(), 1u);
  const std::string call = ImportCalls()[0];
  // The LF shows as '?' in the Subject, so the name stays on one header line.
  EXPECT_NE(call.find("\r\nSubject: [FILE] n?Newsgroups: inj (" + dir_.str() + "/)\r\n"), std::string::npos)
      << call;
  EXPECT_EQ(call.find("\nNewsgroups: inj"), std::string::npos) << call;
}

// Opening a FIFO for reading would wait for a writer. The import skips it instead, with zero
// counts and no call.
TEST_F(ImportInputTest, FifoIsPassedOverInsteadOfWaitedOn) {
  ASSERT_EQ(::mkfifo((dir_ / "f").c_str(), 0600), 0);
  Import({"-x", dir_ / "f"});
  EXPECT_EQ(output_, Summary(0, 0));
  EXPECT_TRUE(server_.Log().empty());
}

// Damage found while reading ends the run as an unreadable file does; the
// messages before it stay imported, none is cut off.
TEST_F(ImportInputTest, DamagedCompressedFileEndsTheRunAfterEarlierMessages) {
  // Many messages, so that half of the compressed stream still holds well over 100 complete ones.
  std::vector<std::string> subjects;
  for (int i = 0; i < 20000; ++i) subjects.push_back("message " + std::to_string(i));
  const std::string packed = Compressed(dir_, MboxBytes(subjects), CompressorNamed("gzip"));
  // Cutting the compressed file in half makes the stream end early, which reads as damage and
  // throws EReadError.
  dir_.Write("box.gz", packed.substr(0, packed.size() / 2));
  EXPECT_THROW(Import({dir_ / "box.gz"}), EReadError);
  const std::vector<std::string> calls = ImportCalls();
  ASSERT_GT(calls.size(), 100u);
  ASSERT_LT(calls.size(), subjects.size());
  // The calls must be exactly the first messages in order, with no partly read message among them.
  for (size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i], ImportCall(Message(subjects[i])));
  EXPECT_EQ(FlushCount(), 0u);
  EXPECT_EQ(output_, "");
}

// One input file and the summary and warning it must give.
struct WarningCase {
  const char* what;
  std::string file_name;
  std::string bytes;
  std::vector<std::string> options;
  std::string summary;
  std::string warning;  // after "tarnvel import: ", the path put in for "%"
};

// In the mixed case, the first line ends in CR LF, so the rest, split only at CR, is one message
// with no empty line after its header.
const WarningCase kWarningCases[] = {
    {"clean mailbox", "box", kSeparator + "Subject: a\n\nb\n", {}, Summary(1, 1), ""},
    {"nothing readable", "words.txt", "just words\n", {}, Summary(0, 0),
     "%: no rnews batch, mailbox or message found, passed over (-x imports it as plain text)"},
    {"empty file", "empty", "", {}, Summary(0, 0),
     "%: no rnews batch, mailbox or message found, passed over (-x imports it as plain text)"},
    {"empty file as plain text", "empty", "", {"-x"}, Summary(0, 0), ""},
    {"header only", "h.msg", "Subject: a\nX: b\n", {}, Summary(1, 0),
     "%: 1 of 1 messages have no empty line after the header and were left out"},
    {"header only, shown", "h.msg", "Subject: a\nX: b\n", {"-t"}, Summary(1, 0),
     "%: 1 of 1 messages have no empty line after the header and were left out"},
    // An LF mailbox whose first line ends in CR LF is read with CR line ends.
    {"mixed line ends", "box", "From a\r\nSubject: a\n\nb\nFrom b\nSubject: b\n\nc\n", {}, Summary(1, 0),
     "%: 1 of 1 messages have no empty line after the header and were left out; the line ends are "
     "mixed: the first one is a CR, so lines that end in LF alone were not split"},
};

// Each case writes its file, imports it with its options, and checks the summary on standard
// output and the exact warning line on standard error.
TEST_F(ImportInputTest, WarningsGoToStandardErrorOnly) {
  for (const WarningCase& c : kWarningCases) {
    const std::string path = dir_.Write(c.file_name, c.bytes);
    std::vector<std::string> args = c.options;
    args.push_back(path);
    // Both buffers are cleared so each case sees only its own run.
    output_.clear();
    errors_.clear();
    Import(args);
    EXPECT_EQ(output_, c.summary) << c.what;
    std::string expected = c.warning;
    // Only the first "%" is replaced by the full path.
    if (const size_t at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, path);
    // An empty warning means nothing at all on standard error, not even a line end.
    EXPECT_EQ(errors_, expected.empty() ? "" : kWarning + expected + "\r\n") << c.what;
  }
}

// "-y" is a selection that matches no file. The directory sub.msg matches "*.msg", but directories
// do not count as matches, so that mask is named too.
TEST_F(ImportInputTest, MaskThatMatchesNoFileIsNamed) {
  dir_.MakeDir("sub.msg");
  Import({"-y", dir_ / "*.msg"});
  EXPECT_EQ(output_, Summary(0, 0));
  EXPECT_EQ(errors_, kWarning + "no file matches \"-y\"\r\n" + kWarning + "no file matches \"" + dir_ / "*.msg" +
                         "\"\r\n");
}

}  // namespace
}  // namespace tarnvel::testing
