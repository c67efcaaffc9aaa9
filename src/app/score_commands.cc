/*
 * Runs the score view and score test commands. Score view prints the server's rule list for the
 * group named in the second argument. Score test loads an article, from the server when the
 * argument begins with "<" and otherwise from a file. It then rewrites the article's line ends as
 * CRLF by splitting and joining its lines, takes the test group from the Newsgroups header, and
 * prints the group, the final score and the match list the server returns.
 */
#include <vector>

#include "app/commands.h"
#include "base/ascii.h"
#include "base/text_list.h"
#include "sys/file_reader.h"

namespace tarnvel {
namespace {

constexpr size_t kMaxTestGroup = 255;
const std::string kNoGroup = "?.?";

// The group of the first "Newsgroups: " header line before the first empty
// line, cut at 255 characters and then before the first ",".
std::string FindTestGroup(const std::vector<std::string_view>& lines) {
  // The prefix is lower case for the case-blind comparison and includes the space after the colon,
  // so "Newsgroups:a.b" does not match.
  static constexpr std::string_view kName = "newsgroups: ";
  for (std::string_view line : lines) {
    if (StartsWithIgnoreAsciiCase(line, kName)) {
      // For example "Newsgroups: a.b,c.d" gives "a.b"; the 255-character cut is made before the
      // comma is searched for.
      std::string group(line.substr(kName.size(), kMaxTestGroup));
      const size_t comma = group.find(',');
      if (comma != std::string::npos) group.resize(comma);
      return group;
    }
    // Lines after the first empty line are body lines and are not searched.
    if (line.empty()) break;
  }
  return kNoGroup;
}

// The stored article named by `message_id`, or empty after an error line.
std::string LoadStoredArticle(CommandContext& context, const std::string& message_id) {
  // The id is used as typed; no closing ">" is added.
  Variant id(message_id);
  Variant group{std::string()};
  Variant number(int32_t{0});
  if (!context.server.NewsLocateMID(id, group, number)) {
    context.out.WriteLine("ERROR: Message-ID \"" + id.AsString() + "\" not found.");
    return std::string();
  }
  const std::string group_name = group.AsString();
  const int32_t handle = context.server.NewsGrpOpen(group_name);
  if (handle < 0) {
    WriteOpenFailure(context.out, group_name);
    return std::string();
  }
  std::string text = context.server.NewsArtText(handle, number);
  context.server.NewsGrpClose(handle);
  return text;
}

std::string LoadArticleFile(CommandContext& context, const std::string& path) {
  try {
    // A read failure becomes an ERROR line and empty text, which later stops the command.
    return ReadFileBytes(path);
  } catch (const std::exception& error) {
    context.out.WriteLine("ERROR: Loading file \"" + path + "\":" + error.what());
    return std::string();
  }
}

}  // namespace

void ScoreViewCommand(CommandContext& context) {
  const std::string rules = context.server.NewsScoreListFor(context.args.ParamStr(2));
  context.out.Write(rules);
  context.out.Flush();
}

void ScoreTestCommand(CommandContext& context, const std::string& argument) {
  if (argument.empty()) {
    context.out.WriteLine("ERROR: Missing article-file or Message-ID.");
    return;
  }
  const std::string source = argument.front() == '<' ? LoadStoredArticle(context, argument)
                                                     : LoadArticleFile(context, argument);
  std::vector<std::string_view> TestArticle;
  SplitTextList(source, TestArticle);
  const std::string article = JoinTextList(TestArticle);
  // An empty source, after a load error or from an empty file, joins to an empty article, and the
  // command ends without asking the server.
  if (article.empty()) return;

  Variant TestGroup(FindTestGroup(TestArticle));
  Variant MatchList{std::string()};
  // TestGroup and MatchList go by reference, and both are printed as they stand after the call.
  const int32_t FinalScore = context.server.NewsScoreTest(TestGroup, article, MatchList);
  context.out.WriteLine("Test-Group: " + TestGroup.AsString());
  context.out.WriteLine("Final-Score: " + std::to_string(FinalScore));
  context.out.WriteLine("Match-List:");
  context.out.Write(MatchList.AsString());
  context.out.Flush();
}

}  // namespace tarnvel
