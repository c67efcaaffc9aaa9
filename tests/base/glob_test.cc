/*
 * Checks GlobMatch in wildmat syntax against a table of pattern and text pairs, and checks
 * GlobWellFormed on sets and escapes. Matching covers the whole text and is case-sensitive.
 */
#include "base/glob.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

struct WildmatCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// '*' matches any run including none and '?' matches exactly one character. A set takes ranges,
// and '^' or '!' negates it. A ']' first in a set or a '-' last in it is literal, and a backslash
// makes the next character literal. "de.*" rejects "de" because the dot must still match a
// character.
constexpr WildmatCase kWildmatCases[] = {
    {"de.*", "de.test", true},
    {"de.*", "de.", true},
    {"de.*", "de", false},
    {"*.test", "de.alt.test", true},
    {"*", "", true},
    {"**", "", true},
    {"", "", true},
    {"", "x", false},
    {"?.?", "?.?", true},
    {"?.?", "a.b", true},
    {"?.?", "ab", false},
    {"De.*", "de.test", false},  // case-sensitive like group names
    {"de.[ab]*", "de.alt", true},
    {"de.[ab]*", "de.comp", false},
    {"de.[a-c]x", "de.bx", true},
    {"de.[a-c]x", "de.dx", false},
    {"[^a]*", "abc", false},
    {"[^a]*", "bcd", true},
    {"[!a]*", "abc", false},
    {"[]a]", "]", true},
    {"[a-]", "-", true},
    {"[\\]]", "]", true},
    {"a\\*", "a*", true},
    {"a\\*", "ab", false},
    {"a\\?", "ab", false},
    {"*a*b*c", "xaybzc", true},
    {"*a*b*c", "xaybz", false},
    {"a*b", "aaabab", true},
    // Malformed patterns match nothing, not even their own text.
    {"de.[abc", "de.a", false},
    {"de.[abc", "de.[abc", false},
    {"*[", "x[", false},
    {"a\\", "a\\", false},
};

TEST(GlobMatchWildmat, Table) {
  for (const WildmatCase& c : kWildmatCases) {
    EXPECT_EQ(GlobMatch(c.pattern, c.text, GlobSyntax::kWildmat), c.matches)
        << "pattern '" << c.pattern << "' text '" << c.text << "'";
  }
}

TEST(GlobWellFormed, FlagsUnclosedSetsAndTrailingEscape) {
  EXPECT_TRUE(GlobWellFormed("de.[a-z]*.\\*"));
  EXPECT_TRUE(GlobWellFormed("[]]"));
  EXPECT_FALSE(GlobWellFormed("de.[a-z"));
  // A ']' right after '[' is a set member, not the closer, so "[]" is unclosed while "[]]" is a
  // set of one.
  EXPECT_FALSE(GlobWellFormed("[]"));
  EXPECT_FALSE(GlobWellFormed("de\\"));
}

}  // namespace
}  // namespace tarnvel
