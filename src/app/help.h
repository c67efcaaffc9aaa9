// The help commands: a banner, the usage lines of the asked topics and their
// help texts from the help file beside the program, in the language that
// the server's quorbel.ini names.
#pragma once

#include <string>

#include "app/console.h"
#include "app/program_path.h"

namespace tarnvel {

// Prints the help for `Topic` ("", "all", "help", a topic name or
// "credits"). Raises EFOpenError when the help file exists but cannot be read.
void ShowHelp(const std::string& Topic, const ProgramPath& program, Console& out);

}  // namespace tarnvel
