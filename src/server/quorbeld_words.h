// What quorbeld says about itself: its usage line, and the answers to the
// conventional --version and --help, which end the program with status 0.
#pragma once

#include <optional>

namespace tarnvel {

extern const char kQuorbeldUsage[];

// The version line: the first line of the server's status text.
const char* QuorbeldVersionLine();

// Answers `quorbeld --version` and `quorbeld --help` on standard output and
// gives the exit status; nothing for any other command line.
std::optional<int> AnswerConventionalWord(int argc, const char* const* argv);

}  // namespace tarnvel
