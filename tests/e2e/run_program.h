// Runs a program as a separate process and collects what it writes to
// standard output and its exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnvel::testing {

struct ProgramResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Starts `program` with `args` (argv[1...]) in `cwd` (empty: ours), with
// standard input from /dev/null, and waits at most `timeout_seconds`;
// a program still running then is killed.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd = {}, int timeout_seconds = 60);

}  // namespace tarnvel::testing
