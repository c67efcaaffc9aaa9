/*
 * Checks that SplitTextList cuts text into line views by CR, LF and NUL, once by a table and once
 * against a byte-by-byte reference on random texts. It also checks that JoinTextList ends every
 * line with CR LF.
 */
#include "base/text_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tarnvel {
namespace {

struct SplitCase {
  std::string_view text;
  std::vector<std::string> lines;
};

// CR, LF or CR LF each end a line, while LF CR is two line ends. A final line end adds no empty
// line, and a NUL ends the text. For example, "a\r\r\nb" gives "a", then "" ended by CR LF, then
// "b".
const SplitCase kSplitCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb", {"a", "b"}},
    {"a\nb\n", {"a", "b"}},
    {"a\n\rb", {"a", "", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    {"a\r", {"a"}},
    {"\r", {""}},
    {"\n\n", {"", ""}},
    {"\r\n", {""}},
    {"a\r\n\n", {"a", ""}},
    {"x\ry\rz\r\n", {"x", "y", "z"}},
    {std::string_view("a\0b\r\nc", 6), {"a"}},
    {std::string_view("\0abc", 4), {}},
    {std::string_view("a\r\0\nb", 5), {"a"}},
    {std::string_view("a\r\n\0b", 5), {"a"}},
    {std::string_view("a\n\0", 3), {"a"}},
};

TEST(SplitTextList, Table) {
  // One vector serves every case, so SplitTextList must replace its contents rather than append,
  // or later cases would fail.
  std::vector<std::string_view> lines;
  for (const SplitCase& c : kSplitCases) {
    SplitTextList(c.text, lines);
    // The views point into c.text, so they are copied to strings for comparison.
    std::vector<std::string> got(lines.begin(), lines.end());
    EXPECT_EQ(got, c.lines) << "text of " << c.text.size() << " bytes";
  }
}

TEST(JoinTextList, EveryLineEndsWithCrLf) {
  std::vector<std::string_view> lines;
  SplitTextList("a\nb\rc", lines);
  // The last line gets a CR LF too, and an empty list joins to an empty string.
  EXPECT_EQ(JoinTextList(lines), "a\r\nb\r\nc\r\n");
  lines.clear();
  EXPECT_EQ(JoinTextList(lines), "");
}

// The rules read byte by byte, as written: the splitter must cut exactly so.
std::vector<std::string_view> ReferenceSplit(std::string_view text) {
  std::vector<std::string_view> lines;
  const char* p = text.data();
  const char* const end = p + text.size();
  // A NUL at a line start ends the text, and one inside a line ends that line before the outer
  // check stops.
  while (p < end && *p != '\0') {
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    lines.emplace_back(start, static_cast<size_t>(p - start));
    // The text ended without a line end, so nothing follows.
    if (p == end) break;
    if (*p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  return lines;
}

// Random texts over the bytes that matter.
TEST(SplitTextList, AgreesWithTheRulesByteByByte) {
  // The fixed seed makes every run draw the same texts.
  std::mt19937 random(12345);
  const char kBytes[] = {'a', 'b', '\r', '\n', '\0'};
  std::uniform_int_distribution<int> pick(0, 4);
  std::uniform_int_distribution<int> size(0, 24);
  std::vector<std::string_view> lines;
  for (int round = 0; round < 20000; ++round) {
    std::string text(static_cast<size_t>(size(random)), ' ');
    for (char& c : text) c = kBytes[pick(random)];
    // NUL bytes rarer, so most texts run to their end.
    if (round % 4 != 0) std::replace(text.begin(), text.end(), '\0', 'a');
    SplitTextList(text, lines);
    ASSERT_EQ(lines, ReferenceSplit(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tarnvel
