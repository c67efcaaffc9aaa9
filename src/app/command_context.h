// What a command routine works with: the command line, standard output (and
// standard error for warnings) and the three shared objects that live from
// the attach step to the release.
#pragma once

#include <string>

#include "app/arguments.h"
#include "app/console.h"
#include "app/group_list.h"
#include "app/quorbel_calls.h"
#include "automation/automation.h"
#include "regex/pcre.h"

namespace tarnvel {

struct CommandContext {
  CommandContext(const Arguments& arguments, Console& console, AutomationObject& server_app,
                 GroupList& selected_groups, TPCRE& group_matcher,
                 Console& error_console = Console::StandardError())
      : args(arguments),
        out(console),
        err(error_console),
        server(server_app),
        SelectedGroups(selected_groups),
        GroupMatcher(group_matcher) {}

  // Argument 2, unchanged; empty when there is none.
  const std::string& CommandArg() const { return args.ParamStr(2); }

  // Writes "tarnvel: <text>" and a line feed to standard error: what the
  // user should know that is not part of a command's output.
  void Warn(std::string_view text) const;

  const Arguments& args;
  Console& out;
  // Warnings and progress; never the results.
  Console& err;
  // ServerApp, through the typed calls of its methods.
  QuorbelCalls server;
  GroupList& SelectedGroups;
  TPCRE& GroupMatcher;
};

// The open-failure line of the group commands.
void WriteOpenFailure(Console& out, const std::string& group);

}  // namespace tarnvel
