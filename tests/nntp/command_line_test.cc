// Command lines, ranges, Message-IDs and the times of NEWGROUPS/NEWNEWS.
#include "server/nntp/command_line.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

TEST(CommandLineTest, SplitsAtRunsOfBlanksAndUpperCasesTheKeyword) {
  // Tabs and runs of blanks separate arguments, and blanks at the start and end produce no empty
  // arguments.
  const std::optional<CommandLine> command = ParseCommandLine("  xOver\t 1-5   x ");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->keyword, "XOVER");
  ASSERT_EQ(command->args.size(), 2u);
  EXPECT_EQ(command->args[0], "1-5");
  EXPECT_EQ(command->args[1], "x");
  EXPECT_FALSE(ParseCommandLine(""));
  EXPECT_FALSE(ParseCommandLine(" \t "));
}

TEST(CommandLineTest, RestFromKeepsBlanksInsideAPassword) {
  const std::optional<CommandLine> command = ParseCommandLine("AUTHINFO PASS two  words");
  ASSERT_TRUE(command);
  // RestFrom keeps the inner blanks of the password. An index past the last argument gives "".
  EXPECT_EQ(command->RestFrom(1), "two  words");
  EXPECT_EQ(command->RestFrom(3), "");
}

TEST(CommandLineTest, ArticleRanges) {
  struct Case {
    const char* text;
    bool valid;
    int64_t from, to;
  };
  // A range with from greater than to is still accepted and simply holds no articles. "5-" is
  // open-ended up to INT64_MAX. Numbers above the 32-bit limit are allowed, but a 17-digit number
  // is rejected.
  const Case cases[] = {
      {"5", true, 5, 5},
      {"5-", true, 5, INT64_MAX},
      {"5-9", true, 5, 9},
      {"9-5", true, 9, 5},  // empty, not malformed
      {"0", true, 0, 0},
      {"2147483648", true, 2147483648LL, 2147483648LL},
      {"", false, 0, 0},
      {"-5", false, 0, 0},
      {"5--", false, 0, 0},
      {"a", false, 0, 0},
      {"1-b", false, 0, 0},
      {"+1", false, 0, 0},
      {"12345678901234567", false, 0, 0},  // 17 digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<NumberRange> range = ParseArticleRange(c.text);
    ASSERT_EQ(range.has_value(), c.valid);
    if (!range) continue;
    EXPECT_EQ(range->from, c.from);
    EXPECT_EQ(range->to, c.to);
  }
}

TEST(CommandLineTest, MessageIds) {
  EXPECT_TRUE(IsMessageId("<a@b>"));
  EXPECT_TRUE(IsMessageId("<x>"));
  // An ID needs at least one character between the angle brackets, and no blank inside them.
  EXPECT_FALSE(IsMessageId("<>"));
  EXPECT_FALSE(IsMessageId("a@b"));
  EXPECT_FALSE(IsMessageId("<a b>"));
  EXPECT_FALSE(IsMessageId("<a@b"));
  // This ID is 251 characters long with its brackets, and it is rejected.
  EXPECT_FALSE(IsMessageId("<" + std::string(249, 'a') + ">"));
}

TEST(CommandLineTest, NewsTimes) {
  // Two-digit years are read against the year of now. Years up to 26 fall in 2000 and later, so
  // "261210" equals "20261210". Higher years such as 27 and 99 fall in the 1900s.
  const int64_t now = 1796860800;  // 2026-12-10 00:00:00 UTC
  struct Case {
    const char* date;
    const char* time;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"20261210", "000000", 1796860800},
      {"261210", "000000", 1796860800},
      {"261209", "235959", 1796860799},
      {"991231", "235959", 946684799},   // 1999: 99 lies ahead of 26
      {"270101", "000000", -1356998400},  // 1927
      {"20261310", "000000", std::nullopt},
      {"2026121", "000000", std::nullopt},
      {"20261210", "246000", std::nullopt},
      {"2026121x", "000000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    EXPECT_EQ(ParseNewsTime(c.date, c.time, true, now), c.expected);
  }
  // FormatNewsTime writes the 14-digit yyyymmddhhmmss form, and its result parses back to the
  // "261209" "235959" case above.
  EXPECT_EQ(FormatNewsTime(1796860799), "20261209235959");
}

}  // namespace
}  // namespace tarnvel
