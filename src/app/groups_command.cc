/*
 * Prints one line per selected group, as name:articles:lowest:highest, selecting from arguments 2
 * onward or with one empty selection when there are none; a group whose open gives a negative
 * handle is skipped without output.
 */
#include "app/commands.h"

namespace tarnvel {

void GroupsCommand(CommandContext& context) {
  const int count = context.args.ParamCount();
  if (count < 2) {
    SelectGroups(context, std::string());
  } else {
    for (int i = 2; i <= count; ++i) SelectGroups(context, context.args.ParamStr(i));
  }
  context.SelectedGroups.ForEach([&](const std::string& name) {
    const int32_t handle = context.server.NewsGrpOpen(name);
    if (handle < 0) return;  // left out without a message
    const int32_t articles = context.server.NewsArtCount(handle);
    const int32_t lowest = context.server.NewsArtNoMin(handle);
    const int32_t highest = context.server.NewsArtNoMax(handle);
    context.out.WriteLine(name + ":" + std::to_string(articles) + ":" + std::to_string(lowest) + ":" +
                          std::to_string(highest));
    // Closed only after the three queries and the output line that use the handle.
    context.server.NewsGrpClose(handle);
  });
}

}  // namespace tarnvel
