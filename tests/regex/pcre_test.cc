/*
 * Checks TPCRE, which compiles a pattern with its CompileOptions, can study it, and runs it on a
 * subject while keeping a start offset, a result and an offset vector between calls. Most tests
 * run once with studied false and once with true, so the interpreted and studied forms must give
 * the same answers. Calls depend on order: Compile must come before Study or Exec, a successful
 * Compile resets the offset and result, a failed one drops the pattern but keeps both, and Exec
 * with -1 resumes from StartOffset. Misuse and bad patterns throw EPCRE with fixed messages, while
 * a library match error shows only as an ExecResult below -1.
 */
#include "regex/pcre.h"

#include <gtest/gtest.h>

// pcre2.h needs a code unit width before it is included; 8 selects the byte-sized API that the JIT
// check below calls.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

namespace tarnvel {
namespace {

// These raw option bits go into TPCRE's CompileOptions beside PCRE_CASELESS and PCRE_DOTALL, which
// come from an included header.
constexpr uint32_t kMultiline = 0x0002;
constexpr uint32_t kExtended = 0x0008;
constexpr uint32_t kAnchored = 0x0010;
constexpr uint32_t kDollarEndOnly = 0x0020;
// With kExtra, an unrecognized escape is still a compile error, as kCompileErrors checks.
constexpr uint32_t kExtra = 0x0040;
constexpr uint32_t kUngreedy = 0x0200;

// One row of the table: a pattern, a subject, the option bits and whether a match is expected.
struct MatchCase {
  const char* pattern;
  const char* subject;
  uint32_t options;
  bool matches;
};

// MatchTable runs every row twice, interpreted and studied, and both runs must agree; subjects are
// C strings, so each ends at its first NUL byte.
constexpr MatchCase kMatchCases[] = {
    // Empty pattern and empty subject.
    {"", "", 0, true},
    {"", "anything", 0, true},
    {"a", "", 0, false},
    {"^$", "", 0, true},
    // Group patterns as the group selection uses them: anywhere in the name.
    {"comp\\..*", "de.comp.os.linux", PCRE_CASELESS, true},
    {"comp\\..*", "alt.comp", PCRE_CASELESS, false},
    {"LINUX", "comp.os.linux.misc", PCRE_CASELESS, true},
    {"LINUX", "comp.os.linux.misc", 0, false},
    // Caseless folds ASCII letters only: no byte of 0x80 and up folds.
    {"abc", "xABCx", PCRE_CASELESS, true},
    {"\xe4", "\xc4", PCRE_CASELESS, false},
    {"\xc4", "\xe4", PCRE_CASELESS, false},
    {"\xe4", "\xe4", PCRE_CASELESS, true},
    {"gr\xfc\xdf", "GR\xfc\xdf", PCRE_CASELESS, true},
    // Character classes follow the ASCII tables.
    {"\\w", "\xe9", 0, false},
    {"[[:alpha:]]", "\xe4", 0, false},
    {"\\s", "\xa0", 0, false},
    {"^\\s+$", " \t\r\n\v\f", 0, true},
    {"\\d+", "abc123", 0, true},
    // Dot and line ends.
    {"a.c", "a\nc", 0, false},
    {"a.c", "a\nc", PCRE_DOTALL, true},
    {"a.c", "a\rc", 0, true},
    {"^b", "a\nb", 0, false},
    {"^b", "a\nb", kMultiline, true},
    {"a$", "a\n", 0, true},
    {"a$", "a\n", kDollarEndOnly, false},
    // The remaining classic bits.
    {"a b", "ab", 0, false},
    {"a b", "ab", kExtended, true},
    {"b", "ab", kAnchored, false},
    {"a", "ab", kAnchored, true},
    {"a+?", "aaa", kUngreedy, true},
    {"x", "abc", kExtra, false},
    // Alternation, classes, repetition, back references.
    {"(foo|ba[rz])\\d+", "xx baz42 yy", 0, true},
    {"(foo|ba[rz])\\d+", "xx bay42 yy", 0, false},
    {"^(\\w+) \\1$", "hello hello", 0, true},
    {"^(\\w+) \\1$", "hello world", 0, false},
    {"^[^:]+: ", "Subject: hi", 0, true},
};

// Builds the label a failing row prints: pattern, subject, options in decimal and the mode.
std::string Describe(const MatchCase& c, bool studied) {
  return std::string("pattern '") + c.pattern + "' subject '" + c.subject + "' options " +
         std::to_string(c.options) + (studied ? " studied" : " interpreted");
}

// The same answers from the interpreter and from the studied (JIT) form.
TEST(TPCRE, MatchTable) {
  for (bool studied : {false, true}) {
    for (const MatchCase& c : kMatchCases) {
      // A new object for each row, so no offset or result from an earlier row carries over.
      TPCRE re(studied, c.options);
      re.Compile(c.pattern);
      EXPECT_EQ(re.Exec(c.subject, 0), c.matches) << Describe(c, studied);
      // The bool from Exec and the sign of ExecResult must agree: a match gives a result of zero
      // or more.
      EXPECT_EQ(re.ExecResult() >= 0, c.matches) << Describe(c, studied);
    }
  }
}

TEST(TPCRE, StudyUsesJitWhereTheLibraryHasIt) {
  uint32_t has_jit = 0;
  // Asks the linked library whether it was built with JIT; has_jit becomes nonzero only if it was.
  pcre2_config_8(PCRE2_CONFIG_JIT, &has_jit);
  // Constructing with studied true makes Compile study at once, so IsStudied follows the library's
  // JIT support.
  TPCRE studied(true, 0);
  studied.Compile("linux");
  EXPECT_EQ(studied.IsStudied(), has_jit != 0);
  TPCRE plain(false, 0);
  plain.Compile("linux");
  EXPECT_FALSE(plain.IsStudied());
  // Study can also be called later on an object built without it.
  plain.Study();
  EXPECT_EQ(plain.IsStudied(), has_jit != 0);
  EXPECT_TRUE(plain.Exec("comp.os.linux", 0));
}

TEST(TPCRE, NewObjectIsEmpty) {
  TPCRE re(false, PCRE_CASELESS);
  EXPECT_FALSE(re.IsCompiled());
  EXPECT_FALSE(re.IsStudied());
  // A new object's result is -1, the same value a failed Exec leaves.
  EXPECT_EQ(re.ExecResult(), -1);
  EXPECT_EQ(re.StartOffset(), 0);
  // Offsets 0 to 41 can all be read, and each is zero before any Exec.
  for (int i = 0; i < 42; ++i) EXPECT_EQ(re.Offset(i), 0) << i;
  EXPECT_FALSE(re.AutoStudy);
  EXPECT_EQ(re.CompileOptions, PCRE_CASELESS);
}

// Runs `action` on a new unstudied object and returns the EPCRE message, or "(no error)" so that a
// missing throw shows up in the comparison.
std::string MessageOf(void (*action)(TPCRE&)) {
  TPCRE re(false, 0);
  try {
    action(re);
  } catch (const EPCRE& e) {
    EXPECT_EQ(e.Kind(), "EPCRE");
    return e.Message();
  }
  return "(no error)";
}

TEST(TPCRE, MisuseMessages) {
  EXPECT_EQ(MessageOf([](TPCRE& re) { re.Study(); }), "PCRE/study: .Study without .Compile");
  EXPECT_EQ(MessageOf([](TPCRE& re) { re.Exec("a", 0); }), "PCRE/exec: .Exec without .Compile");
  // The nil subject is tested before the missing pattern.
  EXPECT_EQ(MessageOf([](TPCRE& re) { re.Exec(nullptr, 0); }), "PCRE/exec: .Exec without Subject");
  // The length overload checks a null subject the same way.
  EXPECT_EQ(MessageOf([](TPCRE& re) { re.Exec(nullptr, size_t{0}, 0); }),
            "PCRE/exec: .Exec without Subject");
  // A null subject throws even when a pattern is compiled.
  EXPECT_EQ(MessageOf([](TPCRE& re) {
              re.Compile("a");
              re.Exec(nullptr, 0);
            }),
            "PCRE/exec: .Exec without Subject");
}

struct CompileErrorCase {
  const char* pattern;
  uint32_t options;
  const char* message;
};

// The messages carry the library's text and never the error offset.
constexpr CompileErrorCase kCompileErrors[] = {
    {"ab(", 0, "PCRE/compile: missing closing parenthesis"},
    {"a)", 0, "PCRE/compile: unmatched closing parenthesis"},
    {"[a", 0, "PCRE/compile: missing terminating ] for character class"},
    {"abc\\", 0, "PCRE/compile: \\ at end of pattern"},
    {"\\q", 0, "PCRE/compile: unrecognized character follows \\"},
    {"\\q", kExtra, "PCRE/compile: unrecognized character follows \\"},
    {"a", 0x0080, "PCRE/compile: unknown option bit(s) set"},
    {"a", 0x0100, "PCRE/compile: unknown option bit(s) set"},
    {"a", 0x10000, "PCRE/compile: unknown option bit(s) set"},
};

// Each bad pattern is compiled with studied true, must throw, and must leave no pattern behind.
TEST(TPCRE, CompileErrors) {
  for (const CompileErrorCase& c : kCompileErrors) {
    TPCRE re(true, c.options);
    try {
      re.Compile(c.pattern);
      // ADD_FAILURE lets the loop go on, so the IsCompiled check and the remaining rows still run.
      ADD_FAILURE() << "no error for '" << c.pattern << "'";
    } catch (const EPCRE& e) {
      EXPECT_EQ(e.Message(), c.message) << c.pattern;
    }
    EXPECT_FALSE(re.IsCompiled()) << c.pattern;
  }
}

TEST(TPCRE, FailedCompileLeavesNoPatternAndKeepsOffsetAndResult) {
  TPCRE re(false, 0);
  re.Compile("b");
  // "b" matches at 1..2 in "abc", so StartOffset becomes the match end 2 and ExecResult is 1, the
  // whole match with no groups.
  ASSERT_TRUE(re.Exec("abc", 0));
  ASSERT_EQ(re.StartOffset(), 2);
  ASSERT_EQ(re.ExecResult(), 1);
  EXPECT_THROW(re.Compile("("), EPCRE);
  EXPECT_FALSE(re.IsCompiled());
  // A failing Compile keeps these two values, unlike a successful one (next test).
  EXPECT_EQ(re.StartOffset(), 2);
  EXPECT_EQ(re.ExecResult(), 1);
  // The old pattern is gone: no match against it.
  try {
    re.Exec("abc", 0);
    FAIL() << "no error";
  } catch (const EPCRE& e) {
    EXPECT_EQ(e.Message(), "PCRE/exec: .Exec without .Compile");
  }
}

TEST(TPCRE, CompileResetsOffsetAndResult) {
  TPCRE re(true, 0);
  re.Compile("c");
  // Before the second Compile, "c" has matched at 2..3, giving StartOffset 3 and ExecResult 1; the
  // recompile puts them back to 0 and -1.
  ASSERT_TRUE(re.Exec("abc", 0));
  re.Compile("c");
  EXPECT_EQ(re.StartOffset(), 0);
  EXPECT_EQ(re.ExecResult(), -1);
}

TEST(TPCRE, NegativeStartOffsetContinuesBehindTheLastMatch) {
  for (bool studied : {false, true}) {
    TPCRE re(studied, 0);
    re.Compile("a");
    const char* subject = "aXa";
    // Trace on "aXa": the first call starts at the stored 0 and matches 0..1, the second starts at
    // 1 and matches 2..3, and the third starts at 3 and finds nothing.
    EXPECT_TRUE(re.Exec(subject, -1));
    EXPECT_EQ(re.StartOffset(), 1);
    EXPECT_TRUE(re.Exec(subject, -1));
    EXPECT_EQ(re.Offset(0), 2);
    EXPECT_EQ(re.StartOffset(), 3);
    EXPECT_FALSE(re.Exec(subject, -1));
    EXPECT_EQ(re.ExecResult(), -1);
    EXPECT_EQ(re.StartOffset(), 3);  // no match: the offset stays
    // The explicit 0 matches at 0..1 and stores the end, 1.
    EXPECT_TRUE(re.Exec(subject, 0));  // an explicit offset is stored
    EXPECT_EQ(re.StartOffset(), 1);
  }
}

TEST(TPCRE, ExplicitStartOffsetIsWhereMatchingBegins) {
  TPCRE re(false, 0);
  re.Compile("^a");
  // ^ anchors to the subject's start, not to the start offset.
  EXPECT_FALSE(re.Exec("ba", 1));  // ^ still means the subject's start
  re.Compile("a");
  EXPECT_TRUE(re.Exec("ab", 0));
  EXPECT_FALSE(re.Exec("ab", 1));
  // An explicit offset is stored even when nothing matches.
  EXPECT_EQ(re.StartOffset(), 1);
  // An offset past the subject's end is a library error, not an exception.
  EXPECT_FALSE(re.Exec("ab", 5));
  // A value below -1 tells a library error apart from a plain no-match (-1).
  EXPECT_LT(re.ExecResult(), -1);
}

TEST(TPCRE, ZeroLengthMatchKeepsTheOffset) {
  TPCRE re(true, 0);
  re.Compile("x*");
  EXPECT_TRUE(re.Exec("abc", -1));
  // x* matches empty at 0, so the whole match is 0..0 and the stored end stays 0.
  EXPECT_EQ(re.Offset(0), 0);
  EXPECT_EQ(re.Offset(1), 0);
  EXPECT_EQ(re.StartOffset(), 0);
  // Because the end did not move, a loop that keeps passing -1 sees this same match each time.
  EXPECT_TRUE(re.Exec("abc", -1));  // the same empty match again
  EXPECT_EQ(re.StartOffset(), 0);
}

TEST(TPCRE, EmptyPatternMatchesEmptyAtZero) {
  TPCRE re(false, 0);
  re.Compile("");
  EXPECT_TRUE(re.Exec("", 0));
  // One pair set, the whole empty match, at 0..0.
  EXPECT_EQ(re.ExecResult(), 1);
  EXPECT_EQ(re.Offset(0), 0);
  EXPECT_EQ(re.Offset(1), 0);
}

TEST(TPCRE, SubjectEndsAtItsFirstNulByte) {
  // The array holds a NUL after "ab", so the two-argument Exec sees only "ab".
  const char subject[] = "ab\0abc";
  TPCRE re(true, 0);
  re.Compile("abc");
  EXPECT_FALSE(re.Exec(subject, 0));
  re.Compile("b$");
  // $ matches after "ab", which is where the subject ends.
  EXPECT_TRUE(re.Exec(subject, 0));
}

TEST(TPCRE, LengthOverloadReadsOnlyTheGivenBytes) {
  // The array has no NUL, so only the length overload may be used on it.
  const char subject[] = {'a', 'b', 'c', 'X', 'Y'};  // no terminator
  for (bool studied : {false, true}) {
    TPCRE re(studied, 0);
    re.Compile("X");
    // Length 3 covers "abc" and leaves out the X at index 3.
    EXPECT_FALSE(re.Exec(subject, 3, 0));
    EXPECT_TRUE(re.Exec(subject, 4, 0));
    re.Compile("c$");
    // The given length also sets where $ matches.
    EXPECT_TRUE(re.Exec(subject, 3, 0));
    re.Compile("");
    EXPECT_TRUE(re.Exec(subject, size_t{0}, 0));
  }
}

TEST(TPCRE, OffsetsHoldWholeMatchAndGroups) {
  TPCRE re(false, 0);
  // On "abcd" the whole match is 1..3, group 1 is 1..2, optional group 2 is unset (-1, -1) and
  // group 3 is 2..3; ExecResult 4 is the number of pairs up to the highest set group.
  re.Compile("(b)(x)?(c)");
  ASSERT_TRUE(re.Exec("abcd", 0));
  EXPECT_EQ(re.ExecResult(), 4);
  const int32_t expected[] = {1, 3, 1, 2, -1, -1, 2, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(re.Offset(i), expected[i]) << i;
  EXPECT_EQ(re.StartOffset(), 3);
}

TEST(TPCRE, UngreedyMakesRepeatsShortest) {
  TPCRE re(false, kUngreedy);
  re.Compile("a+");
  ASSERT_TRUE(re.Exec("aaa", 0));
  // kUngreedy makes a+ stop after one "a", so the match ends at 1.
  EXPECT_EQ(re.Offset(1), 1);
  // Options are read at Compile, so a change to them needs a recompile to take effect.
  re.CompileOptions = 0;
  re.Compile("a+");
  ASSERT_TRUE(re.Exec("aaa", 0));
  EXPECT_EQ(re.Offset(1), 3);
}

TEST(TPCRE, MoreGroupsThanOffsetsStillMatch) {
  const char* pattern = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)";
  for (bool studied : {false, true}) {
    TPCRE re(studied, 0);
    re.Compile(pattern);
    EXPECT_TRUE(re.Exec("xabcdefghijklmnox", 0));
    // A result of 0 means the offset vector could not hold every group; Exec still reports a
    // match.
    EXPECT_EQ(re.ExecResult(), 0);
    EXPECT_EQ(re.Offset(0), 1);
    EXPECT_EQ(re.Offset(1), 16);
    // Group 13 is "m" at index 13, so the vector holds the whole match and groups 1 to 13.
    EXPECT_EQ(re.Offset(26), 13);  // group 13, the last one held
    EXPECT_EQ(re.StartOffset(), 16);
  }
}

TEST(TPCRE, MatchRecompilesAndStartsAtZero) {
  TPCRE re(false, PCRE_CASELESS);
  // Match compiles with CompileOptions and starts at 0: "x" ends at 3.
  EXPECT_TRUE(re.Match("x", "abx"));
  EXPECT_EQ(re.StartOffset(), 3);
  // Caseless "A" matches the "a" at 0, so Match did not go on from the earlier end at 3.
  EXPECT_TRUE(re.Match("A", "abx"));
  EXPECT_EQ(re.StartOffset(), 1);
  EXPECT_FALSE(re.Match("q", "abx"));
  EXPECT_THROW(re.Match("(", "abx"), EPCRE);
}

// A match too deep for the JIT stack is finished by the interpreter.
TEST(TPCRE, DeepMatchGivesTheSameAnswerStudied) {
  std::string subject;
  // 200000 alternating "b" and "a" (i=0 gives "b"), then a final "c".
  for (int i = 0; i < 200000; ++i) subject += (i % 2) ? 'a' : 'b';
  subject += 'c';
  TPCRE studied(true, 0);
  studied.Compile("^(a|b)*c$");
  TPCRE plain(false, 0);
  plain.Compile("^(a|b)*c$");
  ASSERT_TRUE(plain.Exec(subject.c_str(), 0));
  EXPECT_TRUE(studied.Exec(subject.c_str(), 0));
  // Both give ExecResult 2, and group 1 ends at 200000 on the last "a".
  EXPECT_EQ(studied.ExecResult(), plain.ExecResult());
  EXPECT_EQ(studied.Offset(1), plain.Offset(1));
}

TEST(TPCRE, ReleasePatternEmptiesTheObject) {
  TPCRE re(true, 0);
  re.Compile("a");
  re.ReleasePattern();
  EXPECT_FALSE(re.IsCompiled());
  EXPECT_FALSE(re.IsStudied());
  // After release, Exec throws as it would if no pattern had been compiled.
  EXPECT_THROW(re.Exec("a", 0), EPCRE);
  re.ReleasePattern();  // twice is harmless
}

}  // namespace
}  // namespace tarnvel
