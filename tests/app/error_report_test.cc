/*
 * Checks the text of FormatErrorReport: its header line with an eight-digit hex number, the full
 * stop it adds, its cut at 1024 characters, and that the same input always gives the same text.
 */
#include "app/error_report.h"

#include <gtest/gtest.h>

#include <regex>

namespace tarnvel {
namespace {

TEST(FormatErrorReport, FormatAndFullStop) {
  const std::string report = FormatErrorReport("EPCRE", "tarnvel", "PCRE/compile: missing )");
  EXPECT_TRUE(std::regex_match(report, std::regex("Exception EPCRE in Modul tarnvel bei [0-9A-F]{8}\\.\n"
                                                  "PCRE/compile: missing \\)\\.")))
      << report;
  EXPECT_EQ(report, FormatErrorReport("EPCRE", "tarnvel", "PCRE/compile: missing )")) << "stable";
}

TEST(FormatErrorReport, NoSecondFullStopAndNoneForEmptyMessage) {
  // A message that already ends in a full stop gets no second one.
  EXPECT_EQ(FormatErrorReport("E", "m", "done.").substr(FormatErrorReport("E", "m", "done.").find('\n')),
            "\ndone.");
  const std::string empty = FormatErrorReport("E", "m", "");
  // An empty message gets no full stop, so the report ends with the header's newline.
  EXPECT_EQ(empty.back(), '\n');
}

TEST(FormatErrorReport, CutAt1024Characters) {
  const std::string report = FormatErrorReport("EOleError", "tarnvel", std::string(5000, 'x'));
  EXPECT_EQ(report.size(), 1024u);
}

}  // namespace
}  // namespace tarnvel
