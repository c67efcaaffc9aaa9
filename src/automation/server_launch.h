// Starting a registered server so that it runs on its own: in a new session,
// with standard input and output on /dev/null and none of the caller's other
// file descriptors, and without the caller ever waiting for it or reaping it.
//
// Its standard error is a pipe back to the caller until it lets go of it, so
// the caller learns at once when the server ends before it answers (the pipe
// reaches its end) and can pass on what it said. A server that detaches lets
// go once it listens (quorbeld points its streams at /dev/null then); one
// that runs in the foreground keeps it, and the caller closes its end when
// it has connected.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sys/unique_fd.h"

namespace tarnvel {

class LaunchedServer {
 public:
  explicit LaunchedServer(UniqueFd error_output) : error_output_(std::move(error_output)) {}

  // Waits up to `timeout` for the server's standard error, keeping what it
  // writes. True once the pipe is at its end: nothing of the server holds its
  // standard error any more, because it is up and detached, or gone.
  bool WaitForEnd(std::chrono::milliseconds timeout);
  // What the server wrote to its standard error (the first 4 KiB).
  const std::string& output() const { return output_; }

 private:
  UniqueFd error_output_;
  std::string output_;
  bool ended_ = false;
};

// Starts `command` (program path first, then its arguments) detached from
// the caller. Nothing when the process could not be made; whether the
// program itself starts is seen by its answering, or by WaitForEnd.
std::optional<LaunchedServer> LaunchDetached(const std::vector<std::string>& command);

}  // namespace tarnvel
