// The words that programs on this system answer by convention: --version
// prints the version line and --help what "tarnvel help" prints. Any other
// word is left to the command dispatch.
#pragma once

#include <string>
#include <string_view>

#include "app/console.h"
#include "app/program_path.h"

namespace tarnvel {

// "Tarnvel Vr. <project version>", the line the help banner shows too.
std::string_view VersionLine();

// Answers `CommandWord` (already lowered) when it is "--version" or
// "--help" (with `CommandArg` as the help topic, as "help" takes it) and
// returns true; false for any other word, with nothing written.
bool AnswerConventionalWord(const std::string& CommandWord, const std::string& CommandArg,
                            const ProgramPath& program, Console& out);

}  // namespace tarnvel
