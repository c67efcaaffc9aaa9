// What a process that runs on its own does with what its starter left it.
#pragma once

namespace tarnvel {

// Closes every file descriptor above standard error, so that a pipe of the
// starter (a test runner's output, say) is not held open as long as the
// process lives. Only async-signal-safe calls: usable between fork and exec.
void CloseInheritedFiles();

// Points standard input, output and error at /dev/null. Async-signal-safe.
void StreamsToNull();

}  // namespace tarnvel
