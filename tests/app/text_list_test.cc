#include "app/text_list.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

struct SplitCase {
  std::string_view text;
  std::vector<std::string> lines;
};

const SplitCase kSplitCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb", {"a", "b"}},
    {"a\nb\n", {"a", "b"}},
    {"a\n\rb", {"a", "", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    {"\r\n", {""}},
    {"\r\n\r\n", {"", ""}},
    {std::string_view("a\0b\r\nc", 6), {"a"}},
    {std::string_view("\0abc", 4), {}},
    {std::string_view("a\r\0b", 4), {"a"}},
};

TEST(SplitTextList, Table) {
  std::vector<std::string_view> lines;
  for (const SplitCase& c : kSplitCases) {
    SplitTextList(c.text, lines);
    std::vector<std::string> got(lines.begin(), lines.end());
    EXPECT_EQ(got, c.lines) << "text of " << c.text.size() << " bytes";
  }
}

TEST(JoinTextList, EveryLineEndsWithCrLf) {
  std::vector<std::string_view> lines;
  SplitTextList("a\nb\rc", lines);
  EXPECT_EQ(JoinTextList(lines), "a\r\nb\r\nc\r\n");
  lines.clear();
  EXPECT_EQ(JoinTextList(lines), "");
}

}  // namespace
}  // namespace tarnvel
