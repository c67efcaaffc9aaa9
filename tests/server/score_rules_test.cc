/*
 * Tests the score rules: group pattern lists, trimming of group names, parsing a score file into
 * sections of entries, scoring an article's header, listing the sections that apply to a group,
 * and the parser's warnings. ScoreRules::Parse turns the file text into rules and fills a warning
 * list. Test then sums the entries that fire for a group and article and writes them into a match
 * list. ListFor prints the applying sections in normalised form. Each part is driven by a table of
 * cases checked in a loop, with the case name or inputs streamed into failure messages.
 */
#include "server/score/score_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>


namespace tarnvel {
namespace {

// --- group patterns -------------------------------------------------------

struct PatternListCase {
  const char* list;
  const char* group;
  bool matches;
};

// Items are split at commas, with blanks and empty items ignored, and ! excludes. A group matches
// only if the last pattern that fits it is not excluding. E.g. for
// '*,!*.binaries.*,de.alt.binaries.ok' and alt.binaries.x, * fits, then !*.binaries.* fits last,
// so there is no match. The name ?.? is matched by * but not by de.*.
constexpr PatternListCase kPatternListCases[] = {
    {"de.*,!de.alt.*", "de.test", true},
    {"de.*,!de.alt.*", "de.alt.test", false},
    {"de.*,!de.alt.*", "comp.lang", false},
    // The last matching pattern decides, so order matters.
    {"!de.alt.*,de.*", "de.alt.test", true},
    {"*,!*.binaries.*,de.alt.binaries.ok", "de.alt.binaries.ok", true},
    {"*,!*.binaries.*,de.alt.binaries.ok", "alt.binaries.x", false},
    {"*,!*.binaries.*,de.alt.binaries.ok", "misc.test", true},
    {" de.test , comp.* ", "comp.lang", true},
    {" de.test , comp.* ", "de.test", true},
    {"de.test,,", "de.test", true},
    {"! de.*", "de.x", false},
    {"!de.*", "misc.x", false},  // only excluding: nothing is in
    {"*", "", true},
    {"*", "?.?", true},
    {"de.*", "", false},
    {"de.*", "?.?", false},
    {"", "", false},
};

TEST(GroupPatternsMatch, Table) {
  for (const PatternListCase& c : kPatternListCases) {
    EXPECT_EQ(GroupPatternsMatch(SplitGroupPatterns(c.list), c.group), c.matches)
        << "list '" << c.list << "' group '" << c.group << "'";
  }
}

// --- article header -------------------------------------------------------

TEST(ScoreGroupName, TrimsBlanksAndTabs) {
  // Only blanks and tabs at either end are removed; ?.? is kept as it is.
  EXPECT_EQ(ScoreGroupName("de.test "), "de.test");
  EXPECT_EQ(ScoreGroupName("\t de.test\t"), "de.test");
  EXPECT_EQ(ScoreGroupName("   "), "");
  EXPECT_EQ(ScoreGroupName("?.?"), "?.?");
}

// --- scoring --------------------------------------------------------------

constexpr const char* kRules =
    "% Rules for the test server\n"
    "[*]\n"
    "Score: -100\n"
    "Subject: \\bspam\\b\n"
    "\n"
    "[de.*, !de.alt.*]\n"
    "Score: 50\n"
    "Subject: linux\n"
    "score: 20\n"
    "From: @example\\.org\n"
    "Subject: kernel\n"
    "   % an indented comment\n"
    "[de.alt.*]\r\n"
    "Score: =-1000\r\n"
    "From: troll@\r\n"
    "Score: 10\r\n"
    "Subject: .\r\n"
    "[de.comp.*]\n"
    "Score: 5\n"
    "x-topic: gcc\n"
    "Score: 7\n"
    "Subject: about linux\n";

// Expected result of scoring one article in one group. match_list has one CRLF-ended line per
// entry that fired: the signed score or =N, the section header, then its conditions joined by &.
struct ScoreCase {
  const char* what;
  const char* group;
  const char* article;
  int32_t score;
  const char* match_list;
};

// Example: in 'continuation lines are joined' the folded Subject reads 'all about linux', so
// [de.*, !de.alt.*] adds 50 and [de.comp.*] adds 7, for 57. In '=N sets the total', [*] first adds
// -100, then =-1000 replaces the total, and the later de.alt.* entries are not tried.
constexpr ScoreCase kScoreCases[] = {
    {"one entry", "de.test", "Subject: Linux news\r\n\r\nbody\r\n", 50,
     "+50 [de.*, !de.alt.*] Subject: linux\r\n"},
    {"sections add up in file order", "de.test", "Subject: SPAM about linux\r\n\r\n", -50,
     "-100 [*] Subject: \\bspam\\b\r\n"
     "+50 [de.*, !de.alt.*] Subject: linux\r\n"},
    {"all conditions match", "de.test", "From: Joe <joe@EXAMPLE.org>\r\nSubject: kernel 6\r\n\r\n",
     20, "+20 [de.*, !de.alt.*] From: @example\\.org & Subject: kernel\r\n"},
    {"one condition of two is not enough", "de.test",
     "From: joe@example.com\r\nSubject: kernel 6\r\n\r\n", 0, ""},
    {"condition on a missing header", "de.test", "From: joe@example.org\r\n\r\n", 0, ""},
    {"=N sets the total and stops", "de.alt.test",
     "Subject: spam spam\r\nFrom: troll@example.net\r\n\r\n", -1000,
     "-100 [*] Subject: \\bspam\\b\r\n"
     "=-1000 [de.alt.*] From: troll@\r\n"},
    {"excluded group skips the section", "de.alt.test", "Subject: linux\r\n\r\n", 10,
     "+10 [de.alt.*] Subject: .\r\n"},
    {"header name in any case, caseless regex", "de.comp.lang", "X-TOPIC: GCC 13\r\n\r\n", 5,
     "+5 [de.comp.*] x-topic: gcc\r\n"},
    {"continuation lines are joined", "de.comp.lang", "Subject: all about\r\n linux\r\n\r\n", 57,
     "+50 [de.*, !de.alt.*] Subject: linux\r\n"
     "+7 [de.comp.*] Subject: about linux\r\n"},
    {"LF line ends", "de.test", "From: x\nSubject: linux\n\nbody\n", 50,
     "+50 [de.*, !de.alt.*] Subject: linux\r\n"},
    {"the body is not scored", "de.test", "From: x\r\n\r\nSubject: linux\r\n", 0, ""},
    {"no blank after the colon", "de.test", "Subject:linux\r\n\r\n", 50,
     "+50 [de.*, !de.alt.*] Subject: linux\r\n"},
    {"blanks around the group are dropped", " de.test ", "Subject: linux\r\n\r\n", 50,
     "+50 [de.*, !de.alt.*] Subject: linux\r\n"},
    {"no Newsgroups header: only [*]", "?.?", "Subject: spam and linux\r\n\r\n", -100,
     "-100 [*] Subject: \\bspam\\b\r\n"},
    {"empty group: only [*]", "", "Subject: spam\r\n\r\n", -100,
     "-100 [*] Subject: \\bspam\\b\r\n"},
    {"group names are case-sensitive", "DE.test", "Subject: linux\r\n\r\n", 0, ""},
    {"empty article", "de.test", "", 0, ""},
};

// All rules are parsed once and every case is scored against the same rules, so warnings must be
// empty for the table to mean anything.
TEST(ScoreRulesTest, Table) {
  std::vector<std::string> warnings;
  const ScoreRules rules = ScoreRules::Parse(kRules, warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  for (const ScoreCase& c : kScoreCases) {
    std::string match_list;
    EXPECT_EQ(rules.Test(c.group, c.article, match_list), c.score) << c.what;
    EXPECT_EQ(match_list, c.match_list) << c.what;
  }
}

// The sum is clamped to int32_t at the end. For pos, 2147483647 + 2147483647 - 2 is still above
// the maximum, so the result is the maximum. For neg, -2147483648 - 1 - 2 is below the minimum, so
// the result is the minimum.
TEST(ScoreRulesTest, SumIsClampedTo32Bits) {
  std::vector<std::string> warnings;
  const ScoreRules rules = ScoreRules::Parse(
      "[pos]\nScore: 2147483647\nSubject: a\nScore: 2147483647\nSubject: a\n"
      "[neg]\nScore: -2147483648\nSubject: a\nScore: -1\nSubject: a\n"
      "[pos, neg]\nScore: -2\nSubject: a\n",
      warnings);
  ASSERT_TRUE(warnings.empty());
  std::string match_list;
  EXPECT_EQ(rules.Test("pos", "Subject: a\r\n\r\n", match_list),
            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(rules.Test("neg", "Subject: a\r\n\r\n", match_list),
            std::numeric_limits<int32_t>::min());
}

TEST(ScoreRulesTest, NoRulesScoreZero) {
  std::string match_list;
  // Default-constructed rules score 0, leave the match list empty and list nothing.
  EXPECT_EQ(ScoreRules().Test("de.test", "Subject: x\r\n\r\n", match_list), 0);
  EXPECT_EQ(match_list, "");
  EXPECT_EQ(ScoreRules().ListFor("de.test"), "");
}

// --- listing --------------------------------------------------------------

TEST(ScoreRulesListFor, PrintsEverySectionThatAppliesNormalised) {
  // Listing normalises the file. A section header keeps its bracketed text as written. Score lines
  // are printed as 'Score: ' with =+7 shown as =7, and values are trimmed. Lines end in CRLF and
  // sections are separated by a blank line. A section that applies is listed even without entries.
  // The group passed to ListFor is trimmed first, as ' comp.lang\t' shows.
  std::vector<std::string> warnings;
  const ScoreRules rules = ScoreRules::Parse(
      "[*]\n"
      "score:-100\n"
      "  Subject:   \\bspam\\b  \n"
      "[ de.* , !de.alt.* ]\n"
      "Score: =+7\n"
      "From: @example\\.org\n"
      "X-Empty:\n"
      "[comp.*]\n"
      "Score: 1\n"
      "Subject: x\n"
      "[de.test]\n",
      warnings);
  ASSERT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(rules.ListFor("de.test"),
            "[*]\r\n"
            "Score: -100\r\n"
            "Subject: \\bspam\\b\r\n"
            "\r\n"
            "[ de.* , !de.alt.* ]\r\n"
            "Score: =7\r\n"
            "From: @example\\.org\r\n"
            "X-Empty:\r\n"
            "\r\n"
            "[de.test]\r\n");
  EXPECT_EQ(rules.ListFor("de.alt.x"), "[*]\r\nScore: -100\r\nSubject: \\bspam\\b\r\n");
  EXPECT_EQ(rules.ListFor(" comp.lang\t"), "[*]\r\nScore: -100\r\nSubject: \\bspam\\b\r\n"
                                           "\r\n[comp.*]\r\nScore: 1\r\nSubject: x\r\n");
}

// --- problems in the file -------------------------------------------------

struct WarningCase {
  const char* what;
  const char* file;
  std::vector<std::string> warnings;
  // What an article with this header scores afterwards in group "de.test".
  const char* article;
  int32_t score;
};

// Warnings name the file as scores and the 1-based line. In 'unclosed section header' only the bad
// header is skipped, so its entry stays in [*] and scores 3 + 4 = 7. In 'bad score swallows its
// conditions' the conditions under 'lots' and '=' go with their Score lines, leaving only 2. In
// 'malformed group pattern' de.* still lets the first section score 1.
const WarningCase kWarningCases[] = {
    {"bad regex skips its entry only",
     "[*]\nScore: 10\nSubject: (linux\nScore: 5\nSubject: linux\n",
     {"scores:3: regex \"(linux\" for Subject does not compile "
      "(missing closing parenthesis at offset 6), entry skipped"},
     "Subject: (linux\r\n\r\n", 5},
    {"one bad condition drops the whole entry, each bad regex is named",
     "[*]\nScore: 10\nSubject: linux\nFrom: [a-\nX-A: *x\nScore: 1\nSubject: .\n",
     {"scores:4: regex \"[a-\" for From does not compile "
      "(missing terminating ] for character class at offset 3), entry skipped",
      "scores:5: regex \"*x\" for X-A does not compile "
      "(quantifier does not follow a repeatable item at offset 0), entry skipped"},
     "Subject: linux\r\nFrom: a\r\nX-A: *x\r\n\r\n", 1},
    {"line not understood",
     "[*]\nScore: 3\nSubject: a\nthis is no rule\nBad Name: b\n",
     {"scores:4: line not understood, skipped: \"this is no rule\"",
      "scores:5: line not understood, skipped: \"Bad Name: b\""},
     "Subject: a\r\n\r\n", 3},
    {"unclosed section header",
     "[*]\nScore: 3\nSubject: a\n[de.*\nScore: 4\nSubject: a\n",
     {"scores:4: section header without closing \"]\", skipped: \"[de.*\""},
     "Subject: a\r\n\r\n", 7},
    {"bad score swallows its conditions",
     "[*]\nScore: lots\nSubject: a\nFrom: b\nScore: =\nSubject: a\nScore: 2\nSubject: a\n",
     {"scores:2: score \"lots\" is not a whole number, entry skipped",
      "scores:5: score \"=\" is not a whole number, entry skipped"},
     "Subject: a\r\nFrom: b\r\n\r\n", 2},
    {"score out of range", "[*]\nScore: 2147483648\nSubject: a\n",
     {"scores:2: score \"2147483648\" is not a whole number, entry skipped"}, "Subject: a\r\n\r\n",
     0},
    {"condition without a Score line", "[*]\nSubject: a\nScore: 1\nSubject: a\n",
     {"scores:2: condition without a Score line, skipped: \"Subject: a\""}, "Subject: a\r\n\r\n",
     1},
    {"entry before the first section", "Score: 9\nSubject: a\n[*]\nScore: 1\nSubject: a\n",
     {"scores:1: Score line before the first section header, entry skipped"},
     "Subject: a\r\n\r\n", 1},
    {"entry without conditions", "[*]\nScore: 9\n\n% nothing\nScore: 1\nSubject: a\nScore: 8\n",
     {"scores:2: Score line without conditions, entry skipped",
      "scores:7: Score line without conditions, entry skipped"},
     "Subject: a\r\n\r\n", 1},
    {"malformed group pattern", "[de.[xy, de.*]\nScore: 1\nSubject: a\n[]\nScore: 1\nSubject: a\n",
     {"scores:1: group pattern \"de.[xy\" is malformed and matches no group",
      "scores:4: section header names no group"},
     "Subject: a\r\n\r\n", 1},
};

// Each file is parsed fresh. Its warnings must match exactly and in order, and the score shows
// which entries survived.
TEST(ScoreRulesParse, WarningsAndTheRulesThatStillScore) {
  for (const WarningCase& c : kWarningCases) {
    std::vector<std::string> warnings;
    const ScoreRules rules = ScoreRules::Parse(c.file, warnings);
    EXPECT_EQ(warnings, c.warnings) << c.what;
    std::string match_list;
    EXPECT_EQ(rules.Test("de.test", c.article, match_list), c.score) << c.what;
  }
}

}  // namespace
}  // namespace tarnvel

