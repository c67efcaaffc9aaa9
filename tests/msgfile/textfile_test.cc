/*
 * Tests TTextfile, the line and block reader under the message splitter. The first line end in the
 * bytes decides whether lines end at LF alone or at CR, where an LF right after the CR is taken
 * too. ReadLine, ReadBlock, Eof, Position and SetPosition must agree however the bytes arrive. The
 * line cases run once per reading from AllReadings, a long-input test sends multi-megabyte lines
 * across the reader's window, and the position tests show that stepping back works only over the
 * last line read.
 */
#include "msgfile/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "base/error.h"
#include "msgfile/readings.h"
#include "support/temp_dir.h"

namespace tarnvel {
namespace {

using testing::AllReadings;
using testing::Reading;
using testing::TempDir;

using Lines = std::vector<std::string>;

// Reads the way the message splitter does: ask Eof before every ReadLine.
Lines ReadAllLines(TTextfile& file) {
  Lines lines;
  std::string line;
  // Eof is asked before every ReadLine, so a final line end yields no extra empty line, as in the
  // cases "a\nb\n" and "a\r\n".
  while (!file.Eof()) {
    file.ReadLine(line);
    lines.push_back(line);
  }
  return lines;
}

struct LineCase {
  std::string bytes;
  bool lf_only;
  Lines lines;
};

// When the first line end is CR, a lone LF later is text ("b\nc"). When it is LF, a CR is text
// ("b\r", "\rb"). NUL bytes pass through as line content.
const LineCase kLineCases[] = {
    {"a\r\nb", false, {"a", "b"}},
    {"a\nb\r\nc", true, {"a", "b\r", "c"}},
    {"a\rb\nc", false, {"a", "b\nc"}},
    {"a\r\r\nb", false, {"a", "", "b"}},
    {"no line end", false, {"no line end"}},
    {"", false, {}},
    {"a\nb\n", true, {"a", "b"}},    // a final line end makes no empty line
    {"a\r\n\r\n", false, {"a", ""}},
    {"\n\nx", true, {"", "", "x"}},
    {"a\n\rb", true, {"a", "\rb"}},  // LF then CR: the CR is text here
    {"a\r\n", false, {"a"}},
    {std::string("a\0b\nc", 5), true, {std::string("a\0b", 3), "c"}},
};

TEST(TTextfile, LinesByTheFirstLineEndHoweverTheBytesArrive) {
  TempDir dir;
  for (const Reading& reading : AllReadings()) {
    for (const LineCase& c : kLineCases) {
      TTextfile file(reading.open(dir, c.bytes), 'r');
      const std::string what = reading.name + ": " + ::testing::PrintToString(c.bytes);
      EXPECT_EQ(file.LfOnly(), c.lf_only) << what;
      EXPECT_EQ(ReadAllLines(file), c.lines) << what;
      // After the last line, Position must equal the number of bytes stored, line ends included.
      EXPECT_EQ(file.Position(), c.bytes.size()) << what;
    }
  }
}

TEST(TTextfile, ReadLineAtEofGivesEmptyAndStays) {
  TempDir dir;
  TTextfile file(dir.Write("f", "ab"), 'r');
  std::string line = "old";
  file.ReadLine(line);
  EXPECT_EQ(line, "ab");
  EXPECT_TRUE(file.Eof());
  file.ReadLine(line);
  EXPECT_EQ(line, "");
  // Reading past the end gives an empty line and leaves Position at the byte count.
  EXPECT_EQ(file.Position(), 2u);
}

TEST(TTextfile, EmptyFileIsAtEofAtOnce) {
  TempDir dir;
  TTextfile file(dir.Write("empty", ""), 'r');
  EXPECT_TRUE(file.Eof());
  char buffer[4];
  EXPECT_EQ(file.ReadBlock(buffer, 4), 0);
}

TEST(TTextfile, PositionCanBeSetBackToReadALineAgain) {
  TempDir dir;
  TTextfile file(dir.Write("f", "one\ntwo\n"), 'r');
  std::string line;
  file.ReadLine(line);
  const size_t second = file.Position();
  file.ReadLine(line);
  EXPECT_EQ(line, "two");
  file.SetPosition(second);
  file.ReadLine(line);
  EXPECT_EQ(line, "two");
  EXPECT_TRUE(file.Eof());
}

TEST(TTextfile, ReadBlockTakesWhatIsLeft) {
  TempDir dir;
  TTextfile file(dir.Write("f", "abc\r\ndef"), 'r');
  char buffer[16] = {};
  EXPECT_EQ(file.ReadBlock(buffer, 0), 0);
  // Sizes of zero and below return 0 and leave Position unchanged.
  EXPECT_EQ(file.ReadBlock(buffer, -3), 0);
  EXPECT_EQ(file.Position(), 0u);
  EXPECT_EQ(file.ReadBlock(buffer, 1), 1);
  EXPECT_EQ(buffer[0], 'a');
  // A block may cross a line end, and it returns only what is left: 7 of the 16 bytes asked for.
  EXPECT_EQ(file.ReadBlock(buffer, 16), 7);
  EXPECT_EQ(std::string(buffer, 7), "bc\r\ndef");
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.ReadBlock(buffer, 16), 0);
}

// Lines and blocks longer than the reader's window, and the line end decided
// only far into the file, through a pipe and compressed as well.
TEST(TTextfile, LongLinesAndBlocksPassTheWindow) {
  const std::string long_line(3 << 20, 'x');
  // The first line end comes after 2 MiB, so the reader must scan that far before it knows that
  // lines end in CR LF.
  std::string bytes = std::string(2 << 20, 'a') + "\r\n";  // the first line end is far in
  for (int i = 0; i < 50000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  bytes += long_line + "\r\nblock:" + long_line + "\r\nlast";
  TempDir dir;
  for (const Reading& reading : {AllReadings()[0], AllReadings()[2], AllReadings()[3]}) {
    SCOPED_TRACE(reading.name);
    // The file is opened in mode 'w' but is still read; Mode reports the letter it was given.
    TTextfile file(reading.open(dir, bytes), 'w');  // every mode reads
    EXPECT_EQ(file.Mode(), 'w');
    EXPECT_FALSE(file.LfOnly());
    std::string line;
    file.ReadLine(line);
    EXPECT_EQ(line, std::string(2 << 20, 'a'));
    for (int i = 0; i < 50000; ++i) {
      file.ReadLine(line);
      ASSERT_EQ(line, "line " + std::to_string(i));
    }
    file.ReadLine(line);
    EXPECT_EQ(line, long_line);
    std::string block(6, '\0');
    ASSERT_EQ(file.ReadBlock(block.data(), 6), 6);
    EXPECT_EQ(block, "block:");
    block.assign(long_line.size() + 2, '\0');
    const auto block_size = static_cast<int32_t>(block.size());
    // The block covers the 3 MiB line plus its CR LF, so a block can span more than the window and
    // include a line end.
    ASSERT_EQ(file.ReadBlock(block.data(), block_size), block_size);
    EXPECT_EQ(block, long_line + "\r\n");
    EXPECT_EQ(ReadAllLines(file), Lines{"last"});
    EXPECT_EQ(file.Position(), bytes.size());
  }
}

// The window keeps the last line read, so the reader can step back over it,
// and no further.
TEST(TTextfile, PositionGoesBackOverTheLastLineOnly) {
  TempDir dir;
  for (const Reading& reading : AllReadings()) {
    SCOPED_TRACE(reading.name);
    TTextfile file(reading.open(dir, "one\ntwo\nthree\n"), 'r');
    std::string line;
    file.ReadLine(line);
    file.ReadLine(line);
    // Two lines have been read, and the window now starts at 4, where "two" begins, so going back
    // to 0 raises EReadError.
    EXPECT_THROW(file.SetPosition(0), EReadError);
    file.SetPosition(4);
    file.ReadLine(line);
    EXPECT_EQ(line, "two");
    char block[2];
    EXPECT_EQ(file.ReadBlock(block, 2), 2);
    // After the two-byte block, going back to 8, where "three" began, is refused as well. Reading
    // then goes on from "ree".
    EXPECT_THROW(file.SetPosition(8), EReadError);
    EXPECT_EQ(ReadAllLines(file), Lines{"ree"});
  }
}

void ExpectOpenError(const std::string& path) {
  try {
    TTextfile file(path, 'r');
    ADD_FAILURE() << "no error for " << path;
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Datei " + path + " kann nicht geöffnet werden");
  }
}

TEST(TTextfile, MissingFileRaisesOpenError) {
  TempDir dir;
  ExpectOpenError(dir / "missing.txt");
}

TEST(TTextfile, DirectoryRaisesOpenError) {
  TempDir dir;
  ExpectOpenError(dir.str());
}

TEST(TTextfile, UnreadableFileRaisesOpenError) {
  // Root can read a file with mode 0, so the test is skipped there.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const std::string path = dir.Write("secret", "x");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ExpectOpenError(path);
}

TEST(LfToCrLf, PutsCrBeforeEveryLf) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\n", "a\r\r\n"},
      {"a\nb", "a\r\nb"},
      {"", ""},
      {"\n\n", "\r\n\r\n"},
      {"a\rb", "a\rb"},
  };
  // Every LF gets a CR in front of it, even one that already follows a CR. A lone CR is left as it
  // is.
  for (const auto& [in, out] : cases) EXPECT_EQ(LfToCrLf(in), out) << ::testing::PrintToString(in);
}

}  // namespace
}  // namespace tarnvel
