/*
 * Checks the locate and delete commands against a scripted server. Each command wraps the given
 * Message-ID in angle brackets where they are missing, passes it to NewsLocateMID or
 * NewsDeleteByMID, and prints a result line or a not-found error. SetUp installs handlers that
 * recognise only "<abc.123>". Locate and Delete clear the captured output, run one command and
 * return what it printed. The tests compare that text with the last logged server call.
 */
#include <gtest/gtest.h>

#include "support/command_fixture.h"

namespace tarnvel::testing {
namespace {

class LocateDeleteTest : public CommandTest {
 protected:
  void SetUp() override {
    server_.On("NewsLocateMID", [](std::vector<Variant>& args) {
      // Any other id answers false and leaves the group and number arguments as sent, so the
      // command takes the not-found path.
      if (args[0].AsString() != "<abc.123>") return Variant(false);
      args[1] = Variant("alt.test");
      args[2] = Variant(int32_t{1234});
      return Variant(true);
    });
    server_.On("NewsDeleteByMID", [](std::vector<Variant>& args) {
      // For the known id this answers the integer 1, not a boolean, and the expected "deleted"
      // line shows that this counts as success.
      return Variant(args[0].AsString() == "<abc.123>" ? int32_t{1} : int32_t{0});
    });
  }
  std::string Locate(const std::string& id) {
    // Cleared first so that the returned text covers only this one command run.
    output_.clear();
    Run({"locate", id}, [&](CommandContext& c) { LocateCommand(c, id); });
    return output_;
  }
  std::string Delete(const std::string& id) {
    output_.clear();
    Run({"delete", id}, [&](CommandContext& c) { DeleteCommand(c, id); });
    return output_;
  }
};

TEST_F(LocateDeleteTest, CompletionOfTheMessageId) {
  struct Case {
    const char* given;
    const char* sent;
  };
  // A bracket is added only at an end that lacks one: "<abc.123" gets just ">" and "abc.123>" just
  // "<". A lone "<" or ">" becomes "<>". A leading space means the id does not start with "<", so
  // a new one is added. Brackets inside the id are left alone.
  const Case cases[] = {
      {"", "<>"},          {"abc.123", "<abc.123>"}, {"<abc.123", "<abc.123>"},
      {"abc.123>", "<abc.123>"}, {"<abc.123>", "<abc.123>"}, {"<", "<>"},
      {">", "<>"},         {" <abc.123>", "< <abc.123>"}, {"a<b>c", "<a<b>c>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Delete(c.given), std::string(c.sent) == "<abc.123>"
                                   ? "Message <abc.123> deleted.\r\n"
                                   : std::string("ERROR: Message-ID \"") + c.sent + "\" not found.\r\n");
    // The server must receive the completed id, not the raw argument, even when the delete fails.
    EXPECT_EQ(server_.Log().back(), std::string("NewsDeleteByMID(\"") + c.sent + "\")");
  }
}

TEST_F(LocateDeleteTest, LocateFoundAndNotFound) {
  EXPECT_EQ(Locate("abc.123"), "alt.test:1234:<abc.123>\r\n");
  // The completed id goes out with an empty group and a zero number in the by-reference slots the
  // server fills.
  EXPECT_EQ(server_.Log().back(), "NewsLocateMID(\"<abc.123>\", \"\", 0)");
  EXPECT_EQ(Locate("<abc.123>"), "alt.test:1234:<abc.123>\r\n");
  EXPECT_EQ(Locate("other"), "ERROR: Message-ID \"<other>\" not found.\r\n");
  EXPECT_EQ(Locate(""), "ERROR: Message-ID \"<>\" not found.\r\n");
}

TEST_F(LocateDeleteTest, LinesShowTheValuesAsTheyStandAfterTheCall) {
  server_.On("NewsLocateMID", [](std::vector<Variant>& args) {
    args[0] = Variant("<ABC.123>");
    args[1] = Variant("de.test");
    args[2] = Variant(int32_t{-7});
    // A result of -1 still counts as found. The printed line takes the id, group and number as the
    // handler rewrote them, so "<ABC.123>" appears instead of the "<abc.123>" that was sent.
    return Variant(int32_t{-1});
  });
  EXPECT_EQ(Locate("abc.123"), "de.test:-7:<ABC.123>\r\n");
  server_.On("NewsDeleteByMID", [](std::vector<Variant>& args) {
    args[0] = Variant("<changed>");
    return Variant(false);
  });
  // The not-found message quotes the id as the handler changed it, not the id that was sent.
  EXPECT_EQ(Delete("abc.123"), "ERROR: Message-ID \"<changed>\" not found.\r\n");
}

}  // namespace
}  // namespace tarnvel::testing
