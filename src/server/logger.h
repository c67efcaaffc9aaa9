// The server's log file: one line per event, with date and time in front,
// appended and written through at once so that a killed server keeps it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sys/unique_fd.h"

namespace tarnvel {

class Logger {
 public:
  // Appends to `file`; a log that cannot be opened drops its lines.
  explicit Logger(const std::filesystem::path& file);
  // A logger that drops everything.
  Logger() = default;

  void Log(std::string_view line);

 private:
  UniqueFd fd_;
};

// `text` fit for one log line: control bytes written as \xNN, so that a
// name or header a client sent cannot break the line or forge another, and
// cut after `limit` bytes with "...".
std::string LogText(std::string_view text, size_t limit = 200);

}  // namespace tarnvel
