/*
 * Tests TMessagefile, which looks at the first deciding line to tell whether a file holds one
 * message, an mbox, an rnews batch or nothing, and then hands out messages through AtEnd and
 * NextMessage with every line ending in CR LF. Most cases run once per reading from AllReadings,
 * so the same bytes arrive from a file, byte by byte, through a pipe and compressed, and must give
 * equal results. The plain-text tests set MessageKind to mkPlainText after opening, which turns
 * the whole file into one message behind a five-line header. MakePlainTextHeader, PlainTextRandom
 * and StampNow are also tested on their own with fixed stamps.
 */
#include "msgfile/message_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/error.h"
#include "msgfile/plain_text_header.h"
#include "msgfile/readings.h"
#include "support/compressors.h"
#include "support/temp_dir.h"

namespace tarnvel {
namespace {

using testing::AllReadings;
using testing::Reading;
using testing::TempDir;

using Messages = std::vector<std::string>;
using enum TMessageKind;

// Every result of NextMessage, empty ones included, in the import's loop.
Messages ReadAll(TMessagefile& file) {
  Messages messages;
  std::string text;
  // AtEnd is asked before every NextMessage. Empty messages, such as the one between two
  // separators in a row, are therefore kept as "" entries rather than skipped.
  while (!file.AtEnd()) {
    file.NextMessage(text);
    messages.push_back(text);
  }
  return messages;
}

// One file content and the kind the constructor must set for it. Blank lines are skipped, "#! "
// lines that are not rnews are passed over, a "From " line gives mbox, and a colon after the first
// character gives single.
struct KindCase {
  std::string bytes;
  TMessageKind kind;
};

const KindCase kKindCases[] = {
    {"#! rnews 1234\n", mkRnews},
    {"#! RNEWS 1234\r\n", mkRnews},
    {"#!rnews 1234\n", mkNone},  // no blank after "#!", no colon
    {"#! /bin/sh\nFrom someone\n", mkMbox},
    {"#! a\r\n#! b\r\nPath: x\r\n", mkSingle},
    {"From: someone\n", mkSingle},
    {"From someone\n", mkMbox},
    {"from someone\n", mkNone},
    {"x:y\n", mkSingle},
    {":only\n", mkNone},  // the only colon is the first character
    {"no colon at all\nSubject: late\n", mkNone},
    {"\n\r\n\r\rSubject: x\n", mkSingle},  // blank lines are passed over
    {"Subject: no line end", mkNone},     // text after the last line end never decides
    {"#! rnews 12", mkNone},
    {"\n\n#! x\n", mkNone},
    {"", mkNone},
};

// Whenever the kind is mkNone, AtEnd must already be true right after construction, so an unknown
// file gives no messages at all.
TEST(TMessagefile, KindFromTheFirstDecidingLineHoweverTheBytesArrive) {
  TempDir dir;
  for (const Reading& reading : AllReadings()) {
    for (const KindCase& c : kKindCases) {
      TMessagefile file(reading.open(dir, c.bytes), 'r');
      const std::string what = reading.name + ": " + ::testing::PrintToString(c.bytes);
      EXPECT_EQ(file.MessageKind, c.kind) << what;
      EXPECT_EQ(file.AtEnd(), c.kind == mkNone) << what;
    }
  }
}

// With strict set, only some "From " lines count as mbox separators. In the strict case below,
// "From here on" stays in the body, while "From a: 1" and "From b: 2" still split.
struct SplitCase {
  const char* what;
  std::string bytes;
  bool strict;
  Messages messages;
};

// For rnews, each count is a number of stored bytes. In "rnews LF", 6 covers "ab\ncd\n", and that
// text comes back as "ab\r\ncd\r\n". With "00000000012", only the first ten characters are read,
// so the count is 1 and the message is "a".
const SplitCase kSplitCases[] = {
    // Single messages are the whole file, lines in front of the deciding one
    // included, every line closed by CR LF.
    {"single", "\n#! x\nSubject: a\n\nbody", false, {"\r\n#! x\r\nSubject: a\r\n\r\nbody\r\n"}},
    {"single with a bare LF in a CR LF file", "Subject: a\r\n\r\nx\ny\r\n", false,
     {"Subject: a\r\n\r\nx\ny\r\n"}},
    {"single with CR only", "S: a\r\rb\r", false, {"S: a\r\n\r\nb\r\n"}},

    // mbox: separators belong to no message; one level of quoting undone.
    {"mbox", "From a\nS: 1\n\nb1\nFrom b\nS: 2\n\n>From x\n>>From y\n> From z\n", false,
     {"S: 1\r\n\r\nb1\r\n", "S: 2\r\n\r\nFrom x\r\n>>From y\r\n> From z\r\n"}},
    {"mbox with blank lines first", "\n\nFrom a\nx\n", false, {"x\r\n"}},
    {"mbox whose first line end is LF keeps later CRs", "\nFrom a\r\nx\r\n", false,
     {"x\r\r\n"}},
    {"mbox with two separators in a row", "From a\nFrom b\nx\n", false, {"", "x\r\n"}},
    {"mbox ending in a separator", "From a\nx\nFrom b\n", false, {"x\r\n", ""}},
    {"mbox, loose separators", "From a: 1\nS: 1\n\nFrom here on\nFrom b: 2\nbody\n", false,
     {"S: 1\r\n\r\n", "", "body\r\n"}},
    {"mbox, strict separators", "From a: 1\nS: 1\n\nFrom here on\nFrom b: 2\nbody\n", true,
     {"S: 1\r\n\r\nFrom here on\r\n", "body\r\n"}},
    {"mbox, strict, no separator at all", "From a\nx\n", true, {""}},

    // rnews: counts in bytes as stored; LF files come back with CR LF.
    {"rnews LF", "#! rnews 6\nab\ncd\n#! rnews 3\nxy\n", false, {"ab\r\ncd\r\n", "xy\r\n"}},
    {"rnews CR LF", "#! rnews 8\r\nab\r\ncd\r\n#! rnews 0\r\n#! RNEWS 4\r\nxy\r\n", false,
     {"ab\r\ncd\r\n", "", "xy\r\n"}},
    {"rnews drops what lies between blocks", "#! rnews 3\nabcjunk\n#! rnews 2\nxy", false,
     {"abc", "xy"}},
    {"rnews count beyond the end", "#! rnews 100\nabc\n", false, {"abc\r\n"}},
    {"rnews negative count", "#! rnews -5\nabc\n", false, {"", ""}},
    {"rnews count with leading blanks", "#! rnews   3\nabc", false, {"abc"}},
    {"rnews count read from ten characters", "#! rnews 00000000012\nabc", false, {"a", ""}},
    {"rnews count line last", "#! rnews 3\n", false, {""}},
    {"rnews CR only", "#! rnews 4\rab\rc", false, {"ab\rc"}},
};

TEST(TMessagefile, SplitsIntoMessagesHoweverTheBytesArrive) {
  TempDir dir;
  for (const Reading& reading : AllReadings()) {
    for (const SplitCase& c : kSplitCases) {
      TMessagefile file(reading.open(dir, c.bytes), 'r');
      // The kind is read right after construction, but strictness only matters while splitting, so
      // setting it here is early enough.
      file.StrictFromLines = c.strict;
      EXPECT_EQ(ReadAll(file), c.messages) << reading.name << ": " << c.what;
    }
  }
}

// The quoted text in each message is what the reader took as the count. In the last case that is
// only ten of the eleven nines.
TEST(TMessagefile, RnewsCountThatIsNoNumberRaisesConvertError) {
  const std::pair<std::string, std::string> cases[] = {
      {"#! rnews 3 x\nabc\n", "'3 x' ist kein gültiger Integerwert"},
      {"#! rnews abc\nabc\n", "'abc' ist kein gültiger Integerwert"},
      {"#! rnews \nabc\n", "'' ist kein gültiger Integerwert"},
      {"#! rnews 99999999999\nabc\n", "'9999999999' ist kein gültiger Integerwert"},
  };
  TempDir dir;
  for (const auto& [bytes, message] : cases) {
    TMessagefile file(dir.Write("bad", bytes), 'r');
    // The kind is decided before any count is parsed, so the error comes only from NextMessage.
    ASSERT_EQ(file.MessageKind, mkRnews);
    std::string text;
    try {
      file.NextMessage(text);
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(bytes);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

// LfOnly follows the first line end alone. A later line end of the other kind does not change it.
TEST(TMessagefile, LfOnlyIsTheReadersDecision) {
  TempDir dir;
  EXPECT_TRUE(TMessagefile(dir.Write("lf", "x\r\ny\n"), 'r').LfOnly() == false);
  EXPECT_TRUE(TMessagefile(dir.Write("lf", "x\ny\r\n"), 'r').LfOnly());
}

TEST(TMessagefile, UnreadableFileRaisesOpenError) {
  TempDir dir;
  // Both a missing file and a directory must fail in the constructor, with the path in the message
  // text.
  for (const std::string& path : {dir / "missing", dir.str()}) {
    try {
      TMessagefile file(path, 'r');
      ADD_FAILURE() << "no error for " << path;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Datei " + path + " kann nicht geöffnet werden");
    }
  }
}

// Reads the file as plain text and returns its one message.
std::string PlainText(const std::string& path) {
  TMessagefile file(path, 'r');
  // The kind is changed after construction, before anything is read. This overrides the kind found
  // in the file, so any content becomes a single message.
  file.MessageKind = mkPlainText;
  const Messages messages = ReadAll(file);
  EXPECT_EQ(messages.size(), 1u);
  return messages.empty() ? std::string() : messages[0];
}

void SetModified(const std::string& path, time_t when) {
  // utimensat sets both the access time and the modification time. With flags 0 it follows a
  // symbolic link.
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

constexpr time_t k2000_01_02_13_04_07 = 946818247;

// Each header line is checked by shape. The Message-ID has 14 digits, then the serial, then the
// random number. The Subject gives the base name and the directory with a slash. The From line
// quotes the base name. The Date comes from the modification time. A body without a final line end
// gets a CR LF added.
TEST(TMessagefile, PlainTextGetsTheFiveHeaderLines) {
  TempDir dir;
  const std::string path = dir.Write("notes.txt", "a\nb");
  SetModified(path, k2000_01_02_13_04_07);
  const std::string text = PlainText(path);
  const std::regex shape(
      "Message-ID: <\\d{14}\\.\\d+@tarnvel\\.r\\d+\\.invalid>\r\n"
      "Subject: \\[FILE\\] notes\\.txt \\(.*/\\)\r\n"
      "From: \"notes\\.txt\" <import@tarnvel\\.invalid>\r\n"
      "Date: Sun, 02 Jan 2000 13:04:06 GMT\r\n"
      "Newsgroups: invalid\r\n"
      "\r\n"
      "a\r\nb\r\n");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
  // The directory in the Subject must be exactly the directory the file was written to.
  EXPECT_NE(text.find("Subject: [FILE] notes.txt (" + dir.str() + "/)\r\n"), std::string::npos);
}

TEST(TMessagefile, PlainTextTakesAnyKindAsOneMessage) {
  TempDir dir;
  const std::string text = PlainText(dir.Write("box", "From a\nx\nFrom b\ny\n"));
  // The "From " lines of an mbox are kept as plain body text after the blank line that ends the
  // header.
  EXPECT_NE(text.find("\r\n\r\nFrom a\r\nx\r\nFrom b\r\ny\r\n"), std::string::npos);
}

TEST(TMessagefile, EmptyFileGivesNoMessageEvenAsPlainText) {
  TempDir dir;
  TMessagefile file(dir.Write("empty", ""), 'r');
  file.MessageKind = mkPlainText;
  // No header is made for an empty file: it is at its end at once, and NextMessage clears the
  // string it is given.
  EXPECT_TRUE(file.AtEnd());
  std::string text = "old";
  file.NextMessage(text);
  EXPECT_EQ(text, "");
}

// Each call to PlainText makes one header and moves the shared serial on by one.
// CurrentPlainTextSerial then reports the last serial used.
TEST(TMessagefile, PlainTextSerialCountsMadeHeaders) {
  TempDir dir;
  const int32_t before = CurrentPlainTextSerial();
  const std::string first = PlainText(dir.Write("one", "1"));
  const std::string second = PlainText(dir.Write("two", "2"));
  const std::regex serial("^Message-ID: <\\d{14}\\.(\\d+)@");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first, m, serial));
  EXPECT_EQ(m[1], std::to_string(before + 1));
  ASSERT_TRUE(std::regex_search(second, m, serial));
  EXPECT_EQ(m[1], std::to_string(before + 2));
  EXPECT_EQ(CurrentPlainTextSerial(), before + 2);
}

TEST(MakePlainTextHeader, ExactLines) {
  // The Message-ID digits come from LocalNow: year 2024, tm_mon 2 (counted from zero, so March),
  // day 5, and 06:07:08, which gives 20240305060708. The serial 7 and Random go in after it.
  TPlainTextStamp stamp;
  stamp.Modified = k2000_01_02_13_04_07;
  stamp.LocalNow.tm_year = 2024 - 1900;
  stamp.LocalNow.tm_mon = 2;
  stamp.LocalNow.tm_mday = 5;
  stamp.LocalNow.tm_hour = 6;
  stamp.LocalNow.tm_min = 7;
  stamp.LocalNow.tm_sec = 8;
  stamp.Random = 2147483646;
  EXPECT_EQ(MakePlainTextHeader("/srv/texts/notes.txt", 7, stamp),
            "Message-ID: <20240305060708.7@tarnvel.r2147483646.invalid>\r\n"
            "Subject: [FILE] notes.txt (/srv/texts/)\r\n"
            "From: \"notes.txt\" <import@tarnvel.invalid>\r\n"
            "Date: Sun, 02 Jan 2000 13:04:06 GMT\r\n"
            "Newsgroups: invalid\r\n"
            "\r\n");
}

TEST(MakePlainTextHeader, DateLines) {
  // Only Modified is set here, and the test checks that each expected Date line appears in the
  // header as a line of its own.
  const std::pair<time_t, const char*> cases[] = {
      {0, "Date: Thu, 01 Jan 1970 00:00:00 GMT"},
      {951868799, "Date: Tue, 29 Feb 2000 23:59:58 GMT"},
      {1704067201, "Date: Mon, 01 Jan 2024 00:00:00 GMT"},
      {1735603200, "Date: Tue, 31 Dec 2024 00:00:00 GMT"},
  };
  for (const auto& [when, line] : cases) {
    TPlainTextStamp stamp;
    stamp.Modified = when;
    const std::string header = MakePlainTextHeader("f", 1, stamp);
    EXPECT_NE(header.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << header;
  }
}

TEST(MakePlainTextHeader, NameWithoutDirectory) {
  // A name with no slash gives an empty directory inside the parentheses.
  const std::string header = MakePlainTextHeader("notes.txt", 1, TPlainTextStamp{});
  EXPECT_NE(header.find("\r\nSubject: [FILE] notes.txt ()\r\n"), std::string::npos) << header;
}

TEST(PlainTextRandom, SeededDrawInRange) {
  // Calling twice with the same seed must give the same value, and every value must lie between 0
  // and 2147483646.
  for (uint32_t seed : {0u, 1u, 86399999u, 12345u}) {
    const int32_t value = PlainTextRandom(seed);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 2147483646);
    EXPECT_EQ(PlainTextRandom(seed), value);  // the seed alone decides
  }
}

TEST(StampNow, UnknownModificationTakesTheCurrentTime) {
  const time_t before = time(nullptr);
  // With no modification time, the time used must fall between two time() readings taken around
  // the call.
  const TPlainTextStamp stamp = StampNow(std::nullopt);
  EXPECT_GE(stamp.Modified, before);
  EXPECT_LE(stamp.Modified, time(nullptr));
  EXPECT_EQ(StampNow(k2000_01_02_13_04_07).Modified, k2000_01_02_13_04_07);
}

// A line break in a file name must not add a header line of its own.
TEST(MakePlainTextHeader, ControlCharactersOfTheNameBecomeQuestionMarks) {
  // The name is split at its last slash into the directory "/in\rj/" and the base name. The CR,
  // the LF and the ESC each become "?" in the Subject, and the base name is also changed this way
  // in the From line.
  const std::string header =
      MakePlainTextHeader("/in\rj/n\nNewsgroups: inj\x1b", 1, TPlainTextStamp{});
  EXPECT_NE(header.find("\r\nSubject: [FILE] n?Newsgroups: inj? (/in?j/)\r\n"), std::string::npos)
      << header;
  EXPECT_NE(header.find("\r\nFrom: \"n?Newsgroups: inj?\" <"), std::string::npos) << header;
  // Because no LF is left before the injected text, no header line can begin with "Newsgroups:
  // inj".
  EXPECT_EQ(header.find("\nNewsgroups: inj"), std::string::npos) << header;
}

}  // namespace
}  // namespace tarnvel
