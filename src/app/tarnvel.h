// The program's entry: splits the command line, answers the help commands,
// attaches to the server for the others, runs the one command and reports
// an escaping error.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/arguments.h"
#include "app/console.h"
#include "app/program_path.h"
#include "automation/automation.h"

namespace tarnvel {

// Makes ServerApp; the real one creates "Quorbel.App" from the registration
// in the program's directory.
using ServerFactory = std::function<std::unique_ptr<AutomationObject>()>;

// Runs one command and returns the exit status.
int RunCommandLine(const Arguments& args, const ProgramPath& program, Console& out,
                   const ServerFactory& create_server);

// The process's entry: main() only calls this.
int RunTarnvel(int argc, const char* const* argv);

}  // namespace tarnvel
