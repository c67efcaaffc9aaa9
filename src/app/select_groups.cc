#include "app/commands.h"
#include "base/error.h"

namespace tarnvel {

void SelectGroups(CommandContext& context, const std::string& Pattern) {
  context.GroupMatcher.CompileOptions = PCRE_CASELESS;
  const int32_t last = context.server.NewsGrpCount() - 1;
  for (int32_t index = 0; index <= last; ++index) {
    const std::string name = context.server.NewsGrpName(index);
    // The pattern is compiled again for every name; a bad one is noticed
    // only when the first name is tested.
    if (Pattern.empty() || context.GroupMatcher.Match(Pattern.c_str(), name.c_str()))
      context.SelectedGroups.Add(name);
  }
}

void CommandContext::Warn(std::string_view text) const {
  try {
    err.WriteLine("tarnvel " + std::string(text));
  } catch (const Exception&) {
    // A warning that cannot be written must not end the command.
  }
}

void WriteOpenFailure(Console& out, const std::string& group) {
  out.WriteLine("ERROR: Could not open group \"" + group + "\"!");
}

}  // namespace tarnvel
