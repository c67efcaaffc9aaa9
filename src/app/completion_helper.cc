#include "app/completion_helper.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "app/program_path.h"
#include "app/quorbel_calls.h"
#include "automation/automation.h"

namespace tarnvel {
namespace {

// A Tab that waits longer than this for a busy server has waited too long.
constexpr unsigned kDeadlineSeconds = 1;

std::string GroupNames() {
  const std::unique_ptr<AutomationObject> app =
      ConnectOleObject("Quorbel.App", ProgramPath::Current().Directory());
  QuorbelCalls server(*app);
  std::string names;
  const int32_t count = server.NewsGrpCount();
  for (int32_t index = 0; index < count; ++index) names += server.NewsGrpName(index) + "\n";
  return names;
}

}  // namespace

int RunCompletionHelper(int argc, const char* const* argv) {
  if (argc != 2 || std::string_view(argv[1]) != "groups") return 2;
  // SIGALRM's default action ends the process, whatever call it waits in.
  alarm(kDeadlineSeconds);
  AutomationInitialize();
  std::string names;
  try {
    names = GroupNames();
  } catch (const std::exception&) {
    return 1;
  }
  AutomationUninitialize();
  return std::fwrite(names.data(), 1, names.size(), stdout) == names.size() &&
                 std::fflush(stdout) == 0
             ? 0
             : 1;
}

}  // namespace tarnvel
