/*
 * Runs SplitTextList over the shared split cases. It also checks that JoinTextList ends every
 * line, the last included, with CRLF and returns "" for no lines. lines is reused, so each split
 * must replace the earlier contents.
 */
#include "app/text_list.h"

#include <gtest/gtest.h>

#include "app/split_cases.h"

namespace tarnvel {
namespace {

using testing::SplitCase;
using testing::kSplitCases;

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
