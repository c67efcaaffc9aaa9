/*
 * Checks the type and export commands over b.group (articles 5, 6, 8), a.group (article 1) and an
 * empty group. Group arguments are patterns, and output follows the server's group order rather
 * than argument order. A "-N" argument picks one article by number and needs exactly one selected
 * group. Type puts the command name in front, runs the command in stored or export form, and
 * returns only that run's output.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "support/command_fixture.h"

namespace tarnvel::testing {
namespace {

class TypeExportTest : public CommandTest {
 protected:
  void SetUp() override {
    server_.AddGroup("b.group", {{5, "B5\r\n"}, {6, "B6"}, {8, "B8\r\n"}});
    server_.AddGroup("a.group", {{1, "A1\r\n"}});
    server_.AddGroup("empty.group");
  }
  std::string Type(std::vector<std::string> args, bool as_export = false) {
    output_.clear();
    args.insert(args.begin(), as_export ? "export" : "type");
    const ArticleForm form = as_export ? ArticleForm::kExport : ArticleForm::kAsStored;
    Run(args, [form](CommandContext& c) { TypeExportCommand(c, form); });
    return output_;
  }
};

TEST_F(TypeExportTest, AllArticlesOfTheSelectedGroupsInListOrder) {
  // Number 7 has no article: the fake returns empty and nothing is written.
  EXPECT_EQ(Type({"^b", "^a"}), "A1\r\nB5\r\nB6B8\r\n");
  // One text request for each number from 5 to 8 in b.group, plus one for a.group.
  EXPECT_EQ(server_.LogOf("NewsArtText").size(), 5u);
}

TEST_F(TypeExportTest, ExportUsesTheExportForm) {
  EXPECT_EQ(Type({"^a"}, true), FakeServer::ExportForm("A1\r\n"));
  // Export asks only for the export text, never for the plain one.
  EXPECT_TRUE(server_.LogOf("NewsArtText").empty());
}

TEST_F(TypeExportTest, NumberArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* output;
  };
  // "^a" and "A\\.GROUP" select the same group, which still counts as one. With "-5" and "-8" only
  // the later number is used. At most ten digits are read: "-00000000058" reads 5, and
  // "-00000000018" reads 1, which b.group lacks.
  const Case cases[] = {
      {{"-6", "^b"}, "B6"},
      {{"^b", "-5", "-8"}, "B8\r\n"},
      {{"-0", "^a"}, "A1\r\n"},
      {{"--5", "^a"}, "A1\r\n"},
      {{"-5"}, "ERROR: Only ONE group allowed when selecting article by number!\r\n"},
      {{"-5", "group"}, "ERROR: Only ONE group allowed when selecting article by number!\r\n"},
      {{"-1", "^a", "A\\.GROUP"}, "A1\r\n"},
      {{"-00000000018", "^b"}, ""},  // ten digits read: 1, no such article
      {{"-00000000058", "^b"}, "B5\r\n"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Type(c.args), c.output) << c.args.front();
}

TEST_F(TypeExportTest, OneArticleModeCallSequence) {
  Type({"-6", "^b"});
  EXPECT_EQ(server_.LogOf("NewsGrpOpen"), (std::vector<std::string>{"NewsGrpOpen(\"b.group\")"}));
  EXPECT_TRUE(server_.LogOf("NewsArtNoMin").empty());
  // In one-article mode the group is opened once, the article is read directly without asking for
  // the lowest number, and the group is closed last.
  EXPECT_EQ(server_.LogOf("NewsArtText"), (std::vector<std::string>{"NewsArtText(100, 6)"}));
  EXPECT_EQ(server_.Log().back(), "NewsGrpClose(100)");
}

TEST_F(TypeExportTest, UnopenableGroups) {
  server_.AddGroup("c.closed").openable = false;
  // The unopenable group's error follows the other groups' output. Only the three groups that
  // opened are closed.
  EXPECT_EQ(Type({"group", "closed"}), "A1\r\nB5\r\nB6B8\r\nERROR: Could not open group \"c.closed\"!\r\n");
  EXPECT_EQ(server_.LogOf("NewsGrpClose").size(), 3u);
  EXPECT_EQ(Type({"-3", "closed"}), "ERROR: Could not open group \"c.closed\"!\r\n");
  // A failed open in one-article mode closes nothing either.
  EXPECT_EQ(server_.LogOf("NewsGrpClose").size(), 3u);
}

TEST_F(TypeExportTest, EmptyGroupIsOpenedAndClosed) {
  EXPECT_EQ(Type({"empty"}), "");
  EXPECT_EQ(server_.LogOf("NewsGrpClose").size(), 1u);
}

TEST_F(TypeExportTest, NumberThatIsNoIntegerEscapes) {
  struct Case {
    const char* arg;
    const char* message;
  };
  const Case cases[] = {
      {"-", "'' ist kein gültiger Integerwert"},
      {"-12x", "'12x' ist kein gültiger Integerwert"},
      {"-99999999999", "'9999999999' ist kein gültiger Integerwert"},
  };
  for (const Case& c : cases) {
    try {
      Type({"^a", c.arg, "^b"});
      ADD_FAILURE() << "no error for " << c.arg;
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

}  // namespace
}  // namespace tarnvel::testing
