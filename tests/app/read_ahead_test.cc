// type, export and grep keep article calls in flight: what they print, and
// where they stop when the call for article k fails, stays what one call
// after another gives.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "rpc/ole_error.h"
#include "support/command_fixture.h"

namespace tarnvel::testing {
namespace {

// One command under test: the words it is run with, the function that runs it, and how it renders
// one article.
struct Command {
  const char* name;
  std::vector<std::string> args;
  void (*run)(CommandContext&);
  // What the command prints for one article.
  std::string (*printed)(const std::string& text);
};

// Export prints each article in the server's export form; type and grep print the stored text.
// Every text built by Text contains "line", so grep's pattern matches every article.
const Command kCommands[] = {
    {"type", {"type", "group"}, [](CommandContext& c) { TypeExportCommand(c, ArticleForm::kAsStored); },
     [](const std::string& text) { return text; }},
    {"export", {"export", "group"}, [](CommandContext& c) { TypeExportCommand(c, ArticleForm::kExport); },
     [](const std::string& text) { return FakeServer::ExportForm(text); }},
    {"grep", {"grep", "-h", "line", "group"}, GrepCommand,
     [](const std::string& text) { return text; }},
};

// Where the failing call is: group index and article number.
struct Failure {
  const char* what;
  size_t group;
  int32_t number;
};

// Failing places: the first, a middle and the last article of a group, and the first article of
// the second group, reached after the first group is done.
const Failure kFailures[] = {
    {"first article", 0, 1},
    {"middle", 0, 150},
    {"last article", 1, 120},
    {"first of the second group", 1, 1},
};

class ReadAheadTest : public CommandTest,
                      public ::testing::WithParamInterface<std::tuple<Command, Failure, uint32_t>> {
 protected:
  static std::string Text(size_t group, int32_t number) {
    return "line " + std::to_string(group) + "." + std::to_string(number) + "\r\n";
  }

  void SetUp() override {
    for (size_t g = 0; g < 2; ++g) {
      std::vector<FakeServer::Article> articles;
      // group.0 holds articles 1 to 300, and group.1 holds articles 1 to 120.
      for (int32_t n = 1; n <= (g == 0 ? 300 : 120); ++n) articles.push_back({n, Text(g, n)});
      server_.AddGroup("group." + std::to_string(g), std::move(articles));
    }
  }
};

TEST_P(ReadAheadTest, AFailureAtArticleKIsRaisedAfterEveryArticleBeforeIt) {
  const auto& [command, failure, code] = GetParam();
  const std::string method = std::string(command.name) == "export" ? "NewsArtTextExport" : "NewsArtText";
  // Relies on handles counting up from 100 in opening order, so group.1 is handle 101.
  const int32_t failing_handle = static_cast<int32_t>(100 + failure.group);
  server_.On(method, [&](std::vector<Variant>& args) -> Variant {
    const int32_t handle = args.at(0).AsInteger();
    const int32_t number = args.at(1).AsInteger();
    // Throwing at the chosen article, while later requests may already be in flight, checks that
    // the failure surfaces only after every earlier article has been printed.
    if (handle == failing_handle && number == failure.number) throw EOleError::FromCode(code);
    const std::string text = Text(static_cast<size_t>(handle - 100), number);
    return method == "NewsArtText" ? text : FakeServer::ExportForm(text);
  });

  std::string expected;
  for (size_t g = 0; g <= failure.group; ++g) {
    // Groups before the failing one appear whole. In the failing group only articles 1 to number -
    // 1 appear, so a failure at article 1 adds nothing for that group. A failure at group 1,
    // article 120 expects 300 + 119 articles.
    const int32_t last = g < failure.group ? (g == 0 ? 300 : 120) : failure.number - 1;
    for (int32_t n = 1; n <= last; ++n) expected += command.printed(Text(g, n));
  }
  try {
    Run(command.args, command.run);
    // Reaching this line means the command ended without passing the failure on.
    ADD_FAILURE() << command.name << ": no failure at " << failure.what;
  } catch (const EOleError& error) {
    // The code arrives unchanged, both for an ordinary exception and for a disconnect.
    EXPECT_EQ(error.code(), code);
  }
  EXPECT_EQ(output_, expected) << command.name << " failing at " << failure.what;
  // The failing group is not closed, as before; the one before it is.
  EXPECT_EQ(server_.LogOf("NewsGrpClose").size(), failure.group);
}

// 3 commands × 4 places × 2 codes give 24 test cases.
INSTANTIATE_TEST_SUITE_P(
    EveryCommandAndPlace, ReadAheadTest,
    ::testing::Combine(::testing::ValuesIn(kCommands), ::testing::ValuesIn(kFailures),
                       ::testing::Values(static_cast<uint32_t>(OleCode::kException),
                                         static_cast<uint32_t>(OleCode::kDisconnected))),
    [](const auto& param_info) {
      const Command& command = std::get<0>(param_info.param);
      const Failure& failure = std::get<1>(param_info.param);
      std::string name = std::string(command.name) + "_" + failure.what + "_" +
                         (std::get<2>(param_info.param) == static_cast<uint32_t>(OleCode::kDisconnected)
                              ? "disconnect"
                              : "error");
      // Test names may hold only letters, digits and underscores, so the spaces in a place
      // description become underscores.
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace tarnvel::testing
