// What the import writes to standard error: a status line that shows how far
// a long import is, redrawn in place while standard error is a terminal, and
// warnings on lines of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/console.h"

namespace tarnvel {

// The figures of one status line.
struct ProgressFigures {
  std::string_view name;         // the input being read
  uint64_t bytes_read = 0;       // of the input as stored (compressed, if it is)
  std::optional<uint64_t> size;  // the input's size, when known
  int32_t recognized = 0;
  int32_t imported = 0;
  double seconds = 0;            // since the input was opened
};

// For example "123.4 of 305.0 MB (40%), 40213 recognized, 40210 imported,
// 25.3 MB/s, 0:07 left  /srv/feeds/batch.gz"; without a known size only the
// bytes read and no time left.
std::string FormatProgressLine(const ProgressFigures& figures);

class ImportProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The line is redrawn at most this often.
  static constexpr std::chrono::milliseconds kInterval{250};

  explicit ImportProgress(Console& err, Clock now = std::chrono::steady_clock::now);
  // Clears the status line, also when an error ends the import.
  ~ImportProgress();
  ImportProgress(const ImportProgress&) = delete;
  ImportProgress& operator=(const ImportProgress&) = delete;

  // A new input: its name and size, when known.
  void StartInput(std::string_view name, std::optional<uint64_t> size);
  // Redraws the line when kInterval has passed since the last drawing (or
  // since the start: a short import draws nothing).
  void Update(uint64_t bytes_read, int32_t recognized, int32_t imported);
  // Removes the line, if one is shown, before other output.
  void Clear();
  // "tarnvel import: " and `text` on a line of its own, terminal or not.
  void Warn(std::string_view text);

 private:
  void Write(std::string_view bytes);

  Console& err_;
  Clock now_;
  bool drawing_;  // standard error is a terminal, and writing to it works
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_draw_;
  std::chrono::steady_clock::time_point input_start_;
  std::string name_;
  std::optional<uint64_t> size_;
};

}  // namespace tarnvel
