// The parts of running as a daemon: leaving the starter once the server is
// ready (and telling it how the start went), the pid file, and the signals
// that stop the server.
#pragma once

#include <filesystem>
#include <string>

#include "sys/unique_fd.h"

namespace tarnvel {

// Tells whoever waits for the start how it went: the starter of a detached
// server through a pipe, or standard error in the foreground.
class StartReport {
 public:
  // Writes failures to standard error.
  StartReport() = default;

  void Fail(const std::string& message);
  void Ready();

 private:
  friend StartReport Detach();
  explicit StartReport(int pipe) : pipe_(pipe) {}
  UniqueFd pipe_;
};

// Leaves the caller: the calling process waits until the server reports
// ready or failed and ends with 0 or 1 (the failure on its standard error);
// the server goes on in a new session with the returned report.
StartReport Detach();

// Holds "<pid>\n" in the file while it lives; removes it on the way out.
class PidFile {
 public:
  explicit PidFile(std::filesystem::path path);
  ~PidFile();
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

 private:
  std::filesystem::path path_;
};

// Blocks SIGTERM, SIGINT and SIGHUP and returns a signalfd that reports
// them, so the loop stops cleanly between calls; SIGPIPE is ignored.
UniqueFd BlockStopSignals();

}  // namespace tarnvel
