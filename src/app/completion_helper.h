// tarnvel-complete: what the shell's completion of tarnvel asks of a server,
// from the registration beside the program. It never starts a server (the
// registration's Server= line is passed over), gives up after a second, and
// says nothing when it fails: completion must not get in the way.
//
//   tarnvel-complete groups    the group names, one a line (LF)
#pragma once

namespace tarnvel {

// The helper's entry: main() only calls this. 0 when it answered.
int RunCompletionHelper(int argc, const char* const* argv);

}  // namespace tarnvel
