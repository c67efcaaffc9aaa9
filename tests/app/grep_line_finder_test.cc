/*
 * Tests StaysWithinALine, which decides whether a pattern can be judged one line at a time, and
 * GrepLineFinder, which hands over candidate lines of a text for such a pattern. The main test
 * compares two paths. One splits the text with SplitTextList and matches every line. The other
 * takes the finder's candidates and checks each again with its own matcher. Both paths must give
 * the same numbered lines, over many random texts, patterns and option sets.
 */
#include "app/grep_line_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/text_list.h"
#include "regex/pcre.h"

namespace tarnvel {
namespace {

// One row: a pattern, and whether StaysWithinALine must accept it.
struct WithinCase {
  const char* pattern;
  bool stays;
};

// Accepted rows include escaped or bracketed look-alikes of refused constructs ("[(?=]", "\\(?=",
// "a\\++"), so the check has to read escapes and classes, not just find substrings. Refused rows
// cover lookarounds, atomic groups, possessive quantifiers, subject anchors, \G, \K, \R, verbs,
// inline options, recursion, \Q..\E and unterminated classes or escapes.
TEST(StaysWithinALine, ConstructsThatLookPastALinesEndsAreRefused) {
  const WithinCase cases[] = {
      {"linux", true},         {"^From: .*@example\\.org$", true},
      {"a\\sb", true},         {"[^x]+$", true},
      {"(?:ab)+", true},       {"(?<name>a)\\k<name>", true},
      {"(?P<n>a)", true},      {"[(?=]", true},
      {"\\(?=", true},         {"a\\++", true},
      {"[\\]]+", true},        {"a{2}b", true},
      {"foo(?=bar)", false},   {"(?<!x)y", false},
      {"(?>a+)b", false},      {"a++b", false},
      {"a*+", false},          {"a?+", false},
      {"a{2}+", false},        {"\\Aa", false},
      {"a\\z", false},         {"a\\Z", false},
      {"\\Ga", false},         {"a\\Kb", false},
      {"a\\Rb", false},        {"(*CR)a", false},
      {"(?i)a", false},        {"(?s)a.b", false},
      {"(?1)", false},         {"(?P>n)", false},
      {"\\g<1>", false},       {"\\Qa(?=\\E", false},
      {"[a", false},           {"a\\", false},
  };
  // The pattern is streamed so that a failing row names itself.
  for (const WithinCase& c : cases) EXPECT_EQ(StaysWithinALine(c.pattern), c.stays) << c.pattern;
}

// For gives no finder when StaysWithinALine refuses the pattern, when an option bit other than
// caseless or dot-all is set, or when the pattern does not compile.
TEST(GrepLineFinder, NoFinderForPatternsThatLookPastTheirLine) {
  EXPECT_TRUE(GrepLineFinder::For("linux", 0).has_value());
  EXPECT_TRUE(GrepLineFinder::For("linux", PCRE_CASELESS | PCRE_DOTALL).has_value());
  EXPECT_FALSE(GrepLineFinder::For("a(?=b)", 0).has_value());
  EXPECT_FALSE(GrepLineFinder::For("linux", 0x0008).has_value());  // extended
  EXPECT_FALSE(GrepLineFinder::For("(", 0).has_value());
}

// The lines that match one by one, as "number:line".
std::vector<std::string> LineByLine(const std::string& pattern, uint32_t options,
                                    const std::string& text) {
  // Built with the same constructor arguments as in ThroughFinder, so both paths match each line
  // under the same settings.
  TPCRE matcher(true, options);
  matcher.Compile(pattern.c_str());
  std::vector<std::string_view> lines;
  // This split defines the reference numbering; hits are numbered from 1.
  SplitTextList(text, lines);
  std::vector<std::string> hits;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (matcher.Exec(lines[i].data(), lines[i].size(), 0))
      hits.push_back(std::to_string(i + 1) + ":" + std::string(lines[i]));
  }
  return hits;
}

// The finder's candidates that match on their own.
std::vector<std::string> ThroughFinder(const GrepLineFinder& finder, const std::string& pattern,
                                       uint32_t options, const std::string& text) {
  TPCRE matcher(true, options);
  matcher.Compile(pattern.c_str());
  std::vector<std::string> hits;
  // Candidates may include lines that do not match, so each is tested again. A result differs only
  // if a matching line is never handed over or carries a different number.
  finder.ForEachCandidate(text, true, [&](size_t number, std::string_view line) {
    if (matcher.Exec(line.data(), line.size(), 0))
      hits.push_back(std::to_string(number) + ":" + std::string(line));
  });
  return hits;
}

// Random texts over the bytes that matter, for patterns that use anchors,
// classes that take line ends, backreferences and empty matches: the hits
// are the same lines with the same numbers.
TEST(GrepLineFinder, FindsExactlyTheLinesThatMatchOnTheirOwn) {
  // The patterns mix anchors, classes that can take CR or LF, a backreference, word boundaries and
  // empty matches, all of which For must accept.
  const char* const patterns[] = {
      "a",      "^a",        "a$",       "^$",         "^",          "$",
      "b+",     "a.b",       "a\\sb",    "[^x]+$",     "\\bab\\b",   "x*",
      "(a|b)\\1", "^(?:ab)+$", "a[\\r\\n]b", "\\Bb",     "a\\s*$",     "^\\s",
      "[^a]",   "A",         "^b.*a$",   "\\W",        "\\D+",
  };
  const uint32_t option_sets[] = {0, PCRE_CASELESS, PCRE_DOTALL};
  // A fixed seed draws the same texts on every run, so a failure repeats.
  std::mt19937 random(4711);
  // CR, LF and NUL are among the bytes because they split or end lines; 'A' and ' ' exercise
  // caseless matching and \s.
  const char kBytes[] = {'a', 'b', 'x', 'A', ' ', '\r', '\n', '\0'};
  std::uniform_int_distribution<int> pick(0, 7);
  // Lengths run from 0 to 30, so the empty text is drawn too.
  std::uniform_int_distribution<int> size(0, 30);
  for (const char* pattern : patterns) {
    for (const uint32_t options : option_sets) {
      const std::optional<GrepLineFinder> finder = GrepLineFinder::For(pattern, options);
      ASSERT_TRUE(finder.has_value()) << pattern;
      for (int round = 0; round < 400; ++round) {
        std::string text(static_cast<size_t>(size(random)), ' ');
        for (char& c : text) c = kBytes[pick(random)];
        // In two rounds out of three, NUL is replaced by 'x'; only every third text can hold a
        // NUL.
        if (round % 3 != 0) std::replace(text.begin(), text.end(), '\0', 'x');
        // The assertion stops at the first disagreement and prints the pattern, options and text
        // needed to replay it.
        ASSERT_EQ(ThroughFinder(*finder, pattern, options, text), LineByLine(pattern, options, text))
            << "pattern " << pattern << " options " << options << " text "
            << ::testing::PrintToString(text);
      }
    }
  }
}

}  // namespace
}  // namespace tarnvel
