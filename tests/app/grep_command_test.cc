#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace tarnvel::testing {
namespace {

using Args = std::vector<std::string>;
using Log = std::vector<std::string>;

// Two matching lines (3 and 5), no match, one match in a lone-LF article.
const std::string kArticle1 = "Subject: one\r\n\r\nfoo bar\r\nbaz\r\nfoo again\r\n";
const std::string kArticle2 = "Subject: two\r\n\r\nnothing here\r\n";
const std::string kArticle3 = "Subject: three\nfoo\n";
const std::string kRejoined3 = "Subject: three\r\nfoo\r\n";
const std::string kHeader1 = "Article:alt.test:1\r\n";
const std::string kHeader3 = "Article:alt.test:3\r\n";

struct OutputCase {
  Args args;  // after the command word
  std::string output;
};

class GrepTest : public CommandTest {
 protected:
  // The output of one grep run; the store stays, the output starts empty.
  std::string Grep(const Args& args) {
    Args line = {"grep"};
    line.insert(line.end(), args.begin(), args.end());
    output_.clear();
    Run(line, GrepCommand);
    return output_;
  }

  void ExpectOutputs(const std::vector<OutputCase>& cases) {
    for (const OutputCase& c : cases)
      EXPECT_EQ(Grep(c.args), c.output) << "grep " << ::testing::PrintToString(c.args);
  }

  // "alt.test" (handle 100) with hits for "foo" in articles 1 and 3;
  // "alt.zero" (handle 101) without any.
  void AddTestGroups() {
    server_.AddGroup("alt.test", {{1, kArticle1}, {2, kArticle2}, {3, kArticle3}});
    server_.AddGroup("alt.zero", {{1, "Subject: none\r\n\r\nquiet\r\n"}});
  }
};

// Every row of the mode table, and orders in which a replacing option throws
// away what came before it.
TEST_F(GrepTest, OptionOrdersGiveTheirModes) {
  AddTestGroups();
  const std::string e1 = FakeServer::ExportForm(kArticle1);
  const std::string e3 = FakeServer::ExportForm(kArticle3);
  const std::string lines = "foo bar\r\nfoo again\r\nfoo\r\n";
  const std::string numbered = "3:foo bar\r\n5:foo again\r\n2:foo\r\n";
  const std::string counts = "alt.test:3\r\nalt.zero:0\r\n";
  ExpectOutputs({
      {{"foo", "alt"}, kHeader1 + "foo bar\r\nfoo again\r\n" + kHeader3 + "foo\r\n"},
      {{"-n", "foo", "alt"}, kHeader1 + "3:foo bar\r\n5:foo again\r\n" + kHeader3 + "2:foo\r\n"},
      {{"-l", "foo", "alt"}, kHeader1 + kHeader3},
      {{"-h", "foo", "alt"}, lines},
      {{"-h", "-n", "foo", "alt"}, numbered},
      {{"-c", "foo", "alt"}, counts},
      {{"-va", "foo", "alt"}, kHeader1 + kArticle1 + kArticle1 + kHeader3 + kRejoined3},
      {{"-ve", "foo", "alt"}, e1 + e1 + e3},
      {{"-s", "foo", "alt"}, kHeader1 + kArticle1 + kHeader3 + kRejoined3},
      {{"-c", "-s", "foo", "alt"}, "alt.test:2\r\nalt.zero:0\r\n"},
      {{"-ve", "-s", "foo", "alt"}, e1 + e3},

      {{"-n", "-h", "foo", "alt"}, lines},
      {{"-s", "-c", "foo", "alt"}, counts},
      {{"-s", "-h", "foo", "alt"}, lines},
      {{"-h", "-s", "foo", "alt"}, kArticle1 + kRejoined3},
      {{"-s", "-va", "foo", "alt"}, kHeader1 + kArticle1 + kHeader3 + kRejoined3},
      {{"-l", "-va", "foo", "alt"}, kHeader1 + kArticle1 + kArticle1 + kHeader3 + kRejoined3},
      {{"-h", "-va", "foo", "alt"}, kArticle1 + kArticle1 + kRejoined3},
      {{"-va", "-c", "foo", "alt"}, counts},
      {{"-c", "-n", "foo", "alt"}, counts},
      {{"-ve", "-n", "foo", "alt"}, e1 + e1 + e3},
      {{"-ve", "-l", "foo", "alt"}, kHeader1 + kHeader3},

      // Options may stand after the pattern and between group patterns.
      {{"foo", "alt", "-c"}, counts},
      {{"foo", "-h", "alt", "-n"}, numbered},
  });
}

// "-i" and the dot-all part of "-s" count only before the pattern, which is
// compiled when it is met; "-s" after it still searches whole articles.
TEST_F(GrepTest, SearchOptionsActOnlyBeforeThePattern) {
  AddTestGroups();
  ExpectOutputs({
      {{"-l", "-i", "FOO", "alt"}, kHeader1 + kHeader3},
      {{"-l", "FOO", "-i", "alt"}, ""},
      {{"-l", "FOO", "alt", "-i"}, ""},
      {{"-l", "FOO", "alt"}, ""},

      {{"-l", "-s", "bar.*baz", "alt"}, kHeader1},
      {{"-l", "bar.*baz", "-s", "alt"}, ""},  // whole article, no dot-all
      {{"-s", "-l", "bar.*baz", "alt"}, ""},  // dot-all, but line by line
      {{"-l", "bar\\s+baz", "-s", "alt"}, kHeader1},
  });
}

// Line mode matches each line without its end; whole-article mode sets no
// multi-line option, so "^" stands only at the article's first byte.
TEST_F(GrepTest, AnchorsInLineAndWholeArticleMode) {
  AddTestGroups();
  ExpectOutputs({
      {{"-l", "^baz$", "alt"}, kHeader1},
      {{"-l", "again$", "alt"}, kHeader1},
      {{"-l", "-s", "^baz", "alt"}, ""},
      {{"-l", "-s", "^Subject: th", "alt"}, kHeader3},
      {{"-l", "-s", "\\Afoo", "alt"}, ""},
  });
}

// Option words are exact and case-sensitive: in upper case they are the
// search pattern or a group pattern.
TEST_F(GrepTest, UpperCaseOptionWordsArePatterns) {
  server_.AddGroup("alt.opts", {{1, "use -I and -L here\r\n"}});
  server_.AddGroup("misc.-c", {{7, "-L too\r\n"}});
  ExpectOutputs({
      {{"-I", "alt"}, "Article:alt.opts:1\r\nuse -I and -L here\r\n"},
      {{"-L", "-C"}, "Article:misc.-c:7\r\n-L too\r\n"},
      {{"-ic", "alt"}, ""},
  });
}

TEST_F(GrepTest, TextListRulesSplitTheArticle) {
  const std::string text = std::string("a\r\nb\rc\nd\n\re\0f\r\n", 15);
  server_.AddGroup("alt.split", {{1, text}});
  ExpectOutputs({
      {{"-h", "-n", "^", "alt"}, "1:a\r\n2:b\r\n3:c\r\n4:d\r\n5:\r\n6:e\r\n"},
      // Nothing after the NUL byte is searched or printed.
      {{"f", "alt"}, ""},
      {{"-va", "^e$", "alt"}, "Article:alt.split:1\r\na\r\nb\r\nc\r\nd\r\n\r\ne\r\n"},
      {{"-h", "-s", "d\r\n\r\ne\r\n\\z", "alt"}, "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n"},
      // The export form is printed as the server gives it, NUL and all.
      {{"-ve", "^e$", "alt"}, FakeServer::ExportForm(text)},
  });
}

// An empty text, or none at all for a missing number, has no lines but is
// searched in whole-article mode as the empty subject.
TEST_F(GrepTest, EmptyArticles) {
  server_.AddGroup("alt.empty", {{1, ""}, {2, "\r\n"}, {4, "x\r\n"}});
  ExpectOutputs({
      {{"-c", "^", "alt"}, "alt.empty:2\r\n"},
      {{"-c", "-s", "^", "alt"}, "alt.empty:4\r\n"},
      {{"-c", "-s", "\\A\\z", "alt"}, "alt.empty:2\r\n"},
      {{"-s", "\\A\\z", "alt"}, "Article:alt.empty:1\r\nArticle:alt.empty:3\r\n"},
  });
}

// A search the library gives up on (its match limit) counts as no match, in
// line and whole-article mode, and the user hears of it once per article.
TEST_F(GrepTest, ASearchThatGivesUpIsNoMatchAndWarned) {
  // The b after the c lets the search start; the a before it make it run away.
  const std::string runaway = std::string(40, 'a') + "cb\r\nab\r\n";
  server_.AddGroup("alt.slow", {{1, runaway}, {2, "ab\r\n"}});
  for (const Args& args : {Args{"-c", "(a+)+b", "alt"}, Args{"-c", "-s", "(a+)+b", "alt"}}) {
    errors_.clear();
    const std::string output = Grep(args);
    EXPECT_EQ(output, args[1] == "-s" ? "alt.slow:1\r\n" : "alt.slow:2\r\n")
        << ::testing::PrintToString(args);
    EXPECT_EQ(errors_,
              "tarnvel grep: the search gave up on article alt.slow:1 (match limit exceeded); "
              "it counts as not matching\r\n")
        << ::testing::PrintToString(args);
  }
}

TEST_F(GrepTest, NoPatternOrNoGroupPrintsNothingAndCallsNothing) {
  AddTestGroups();
  for (const Args& args : {Args{}, Args{"-c", "-i", "-s"}, Args{"foo"}, Args{"-c", "foo"}}) {
    EXPECT_EQ(Grep(args), "");
    EXPECT_EQ(server_.Log(), Log{}) << ::testing::PrintToString(args);
  }
}

TEST_F(GrepTest, GroupPatternThatSelectsNothingPrintsNothing) {
  AddTestGroups();
  EXPECT_EQ(Grep({"-c", "foo", "nomatch"}), "");
  EXPECT_EQ(server_.LogOf("NewsGrpOpen"), Log{});
}

// Each article is fetched once for the search; the export form once for
// every printing; the group is closed after its last article.
TEST_F(GrepTest, ServerCallsInOrder) {
  AddTestGroups();
  Grep({"-ve", "foo", "alt.test"});
  EXPECT_EQ(server_.Log(), (Log{
                               "NewsGrpCount()",
                               "NewsGrpName(0)",
                               "NewsGrpName(1)",
                               "NewsGrpOpen(\"alt.test\")",
                               "NewsArtNoMin(100)",
                               "NewsArtNoMax(100)",
                               "NewsArtText(100, 1)",
                               "NewsArtTextExport(100, 1)",
                               "NewsArtTextExport(100, 1)",
                               "NewsArtText(100, 2)",
                               "NewsArtText(100, 3)",
                               "NewsArtTextExport(100, 3)",
                               "NewsGrpClose(100)",
                           }));
}

TEST_F(GrepTest, StoredArticlesAndWholeSearchFetchEachArticleOnce) {
  AddTestGroups();
  for (const Args& args : {Args{"-va", "foo", "alt"}, Args{"-s", "-va", "foo", "alt"},
                           Args{"-ve", "-s", "foo", "alt"}}) {
    const size_t before = server_.LogOf("NewsArtText").size();
    const size_t exports_before = server_.LogOf("NewsArtTextExport").size();
    Grep(args);
    EXPECT_EQ(server_.LogOf("NewsArtText").size() - before, 4u) << ::testing::PrintToString(args);
    const size_t exports = server_.LogOf("NewsArtTextExport").size() - exports_before;
    EXPECT_EQ(exports, args[0] == "-ve" ? 2u : 0u) << ::testing::PrintToString(args);
  }
}

TEST_F(GrepTest, UnopenableGroupPrintsErrorLineAndTheNextGroupFollows) {
  server_.AddGroup("alt.a", {{1, "foo\r\n"}});
  server_.AddGroup("alt.b", {{1, "foo\r\n"}}).openable = false;
  server_.AddGroup("alt.c", {{5, "foo\r\n"}});
  EXPECT_EQ(Grep({"-c", "foo", "alt"}),
            "alt.a:1\r\nERROR: Could not open group \"alt.b\"!\r\nalt.c:1\r\n");
  EXPECT_EQ(server_.LogOf("NewsGrpClose"), (Log{"NewsGrpClose(100)", "NewsGrpClose(102)"}));
  EXPECT_EQ(server_.LogOf("NewsArtNoMin"), (Log{"NewsArtNoMin(100)", "NewsArtNoMin(102)"}));

  EXPECT_EQ(Grep({"foo", "alt.b"}), "ERROR: Could not open group \"alt.b\"!\r\n");
}

TEST_F(GrepTest, EmptyRangeIsClosedAndCountedAsZero) {
  server_.AddGroup("alt.void");
  EXPECT_EQ(Grep({"-c", "foo", "alt"}), "alt.void:0\r\n");
  EXPECT_EQ(server_.LogOf("NewsArtText"), Log{});
  EXPECT_EQ(server_.LogOf("NewsGrpClose"), Log{"NewsGrpClose(100)"});
}

TEST_F(GrepTest, BadSearchPatternEscapesBeforeAnythingIsSearched) {
  AddTestGroups();
  try {
    Grep({"-c", "(", "alt"});
    FAIL() << "no EPCRE";
  } catch (const EPCRE& error) {
    EXPECT_EQ(error.Message().rfind("PCRE/compile: ", 0), 0u) << error.Message();
  }
  EXPECT_EQ(server_.Log(), Log{});
  EXPECT_EQ(output_, "");
}

TEST_F(GrepTest, BadGroupPatternEscapesBeforeAnythingIsSearched) {
  AddTestGroups();
  EXPECT_THROW(Grep({"foo", "alt", "["}), EPCRE);
  EXPECT_EQ(server_.LogOf("NewsGrpOpen"), Log{});
  EXPECT_EQ(output_, "");
}

// With output redirected (buffered), each printed article must have reached
// standard output before the next article is fetched.
TEST_F(GrepTest, PrintedArticlesAreFlushedAtOnce) {
  const std::vector<std::string> texts = {"foo one\r\n", "none\r\n", "foo\nfoo\n"};
  server_.AddGroup("alt.flush", {{1, texts[0]}, {2, texts[1]}, {3, texts[2]}});

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK), 0);
  std::string written;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) written.append(buffer, static_cast<size_t>(n));
  };
  std::vector<std::string> seen_at_fetch;
  server_.On("NewsArtText", [&](std::vector<Variant>& args) {
    drain();
    seen_at_fetch.push_back(written);
    return Variant(texts.at(static_cast<size_t>(args.at(1).AsInteger() - 1)));
  });

  {
    Arguments arguments({"grep", "-va", "foo", "alt"});
    Console console(pipe_fds[1], /*write_through=*/false);
    GroupList selected;
    TPCRE matcher(false, PCRE_CASELESS);
    CommandContext context(arguments, console, server_, selected, matcher);
    GrepCommand(context);
    drain();
    EXPECT_EQ(written, "Article:alt.flush:1\r\nfoo one\r\nArticle:alt.flush:3\r\n"
                       "foo\r\nfoo\r\nfoo\r\nfoo\r\n");
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  EXPECT_EQ(seen_at_fetch, (std::vector<std::string>{
                               "",
                               "Article:alt.flush:1\r\nfoo one\r\n",
                               "Article:alt.flush:1\r\nfoo one\r\n",
                           }));
}

}  // namespace
}  // namespace tarnvel::testing
