/*
 * Tests the groups command against a fake server set up with four groups, one of them empty. Each
 * listing line is printed as name, count, lowest number and highest number, with names sorted
 * regardless of case. The cases check selection by patterns, the order of server calls, and the
 * handling of unopenable groups and names that differ only in case. They also check values printed
 * as reported, and a bad pattern with and without groups on the server.
 */
#include <gtest/gtest.h>

#include "support/command_fixture.h"

namespace tarnvel::testing {
namespace {

class GroupsTest : public CommandTest {
 protected:
  void SetUp() override {
    server_.AddGroup("de.TEST.misc", {{3, "c"}, {4, "d"}});
    server_.AddGroup("alt.test", {{1, "a"}});
    server_.AddGroup("comp.os");
    server_.AddGroup("x.y", {{7, "x"}});
  }
  // The output is cleared first, so each call returns only its own listing, while the server and
  // its call log carry over.
  std::string Groups(std::vector<std::string> patterns) {
    output_.clear();
    patterns.insert(patterns.begin(), "groups");
    Run(patterns, [](CommandContext& c) { GroupsCommand(c); });
    return output_;
  }
};

TEST_F(GroupsTest, PatternsSelectCaselesslyAnywhereAndListSorted) {
  struct Case {
    std::vector<std::string> patterns;
    const char* listing;
  };
  // A group is listed when any one pattern matches it, caselessly and anywhere in the name. So
  // {"os", "^alt"} lists two groups, and the order of the patterns does not matter.
  const Case cases[] = {
      {{}, "alt.test:1:1:1\r\ncomp.os:0:1:0\r\nde.TEST.misc:2:3:4\r\nx.y:1:7:7\r\n"},
      {{"test"}, "alt.test:1:1:1\r\nde.TEST.misc:2:3:4\r\n"},
      {{"^de\\."}, "de.TEST.misc:2:3:4\r\n"},
      {{"x", "y"}, "x.y:1:7:7\r\n"},
      {{"y", "x"}, "x.y:1:7:7\r\n"},
      {{"nomatch"}, ""},
      {{"os", "^alt"}, "alt.test:1:1:1\r\ncomp.os:0:1:0\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Groups(c.patterns), c.listing);
}

TEST_F(GroupsTest, CallSequence) {
  Groups({"^alt"});
  // All four names are read before any group is opened. alt.test gets handle 101 as the second
  // group added.
  EXPECT_EQ(server_.Log(), (std::vector<std::string>{
                               "NewsGrpCount()", "NewsGrpName(0)", "NewsGrpName(1)", "NewsGrpName(2)",
                               "NewsGrpName(3)", "NewsGrpOpen(\"alt.test\")", "NewsArtCount(101)",
                               "NewsArtNoMin(101)", "NewsArtNoMax(101)", "NewsGrpClose(101)"}));
}

// Each pattern is a new pass over all names: two patterns make 2 count calls and 8 name reads.
TEST_F(GroupsTest, EachPatternAsksForEveryNameAgain) {
  Groups({"a", "b"});
  EXPECT_EQ(server_.LogOf("NewsGrpCount").size(), 2u);
  EXPECT_EQ(server_.LogOf("NewsGrpName").size(), 8u);
}

TEST_F(GroupsTest, UnopenableGroupIsLeftOutWithoutCloseCall) {
  server_.AddGroup("alt.closed").openable = false;
  EXPECT_EQ(Groups({"^alt"}), "alt.test:1:1:1\r\n");
  EXPECT_EQ(server_.LogOf("NewsGrpClose").size(), 1u);
}

TEST_F(GroupsTest, NamesDifferingInCaseAreListedOnceUnderTheFirstSpelling) {
  server_.AddGroup("ALT.TEST", {{9, "z"}});
  EXPECT_EQ(Groups({"alt"}), "alt.test:1:1:1\r\n");
}

TEST_F(GroupsTest, NumbersAsTheServerReportsThem) {
  // The count and lowest number are printed exactly as the server returns them, even a negative
  // count or a string.
  server_.Returns("NewsArtCount", Variant(int32_t{-5}));
  server_.Returns("NewsArtNoMin", Variant("12"));
  EXPECT_EQ(Groups({"^x"}), "x.y:-5:12:7\r\n");
}

TEST_F(GroupsTest, BadPatternEscapesBeforeAnyLine) {
  EXPECT_THROW(Groups({"alt", "["}), EPCRE);
  EXPECT_EQ(output_, "");
  EXPECT_TRUE(server_.LogOf("NewsGrpOpen").empty());
}

using GroupsEmptyServerTest = CommandTest;

// With no groups on the server, only the count is asked for. No error escapes for "[" and nothing
// is printed.
TEST_F(GroupsEmptyServerTest, BadPatternGoesUnnoticed) {
  Run({"groups", "["}, [](CommandContext& c) { GroupsCommand(c); });
  EXPECT_EQ(output_, "");
  EXPECT_EQ(server_.Log(), (std::vector<std::string>{"NewsGrpCount()"}));
}

}  // namespace
}  // namespace tarnvel::testing
