/*
 * Draws the import's status line on standard error while it is a terminal. Update formats the
 * figures at most every kInterval, cuts the line to the terminal width and rewrites it from the
 * line start. Clear erases it before other output, and Warn clears first. A failed write turns
 * drawing off for the rest of the run.
 */
#include "app/import_progress.h"

#include <algorithm>
#include <cstdio>

#include "base/ascii.h"
#include "base/error.h"

namespace tarnvel {
namespace {

// Back to the start of the line, and erase from the cursor to its end.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

std::string Megabytes(uint64_t bytes) {
  char text[32];
  // Decimal megabytes with one place: 123456789 bytes gives "123.5".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string Duration(uint64_t seconds) {
  char text[32];
  // Hours appear only from 3600 seconds on: 3725 gives "1:02:05" and 125 gives "2:05".
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

}  // namespace

std::string FormatProgressLine(const ProgressFigures& figures) {
  std::string line = Megabytes(figures.bytes_read);
  if (figures.size) {
    const uint64_t size = *figures.size;
    // An empty input counts as 100%, and reading past the known size is capped at 100.
    const uint64_t percent = size == 0 ? 100 : std::min<uint64_t>(100, figures.bytes_read * 100 / size);
    line += " of " + Megabytes(size) + " MB (" + std::to_string(percent) + "%)";
  } else {
    line += " MB";
  }
  line += ", " + std::to_string(figures.recognized) + " recognized, " + std::to_string(figures.imported) +
          " imported";
  // Rate and time left need elapsed time and bytes read, which keeps both divisions away from
  // zero.
  if (figures.seconds > 0 && figures.bytes_read > 0) {
    const double rate = static_cast<double>(figures.bytes_read) / figures.seconds;
    line += ", " + Megabytes(static_cast<uint64_t>(rate)) + " MB/s";
    // Without this check the unsigned subtraction would wrap once more was read than the size.
    if (figures.size && *figures.size >= figures.bytes_read) {
      const double left = static_cast<double>(*figures.size - figures.bytes_read) / rate;
      // Adding 0.5 rounds to the nearest second.
      line += ", " + Duration(static_cast<uint64_t>(left + 0.5)) + " left";
    }
  }
  // The name goes last, so cutting the line to the terminal width trims it first.
  line += "  " + ReplaceControlCharacters(figures.name);
  return line;
}

ImportProgress::ImportProgress(Console& err, Clock now)
    : err_(err), now_(std::move(now)), drawing_(err.IsTerminal()) {
  // Both times start here, so nothing is drawn before kInterval has passed.
  if (drawing_) last_draw_ = input_start_ = now_();
}

ImportProgress::~ImportProgress() { Clear(); }

void ImportProgress::StartInput(std::string_view name, std::optional<uint64_t> size) {
  name_ = name;
  size_ = size;
  // Rate and time left are measured per input, while last_draw_ keeps the redraw pace across
  // inputs.
  if (drawing_) input_start_ = now_();
}

void ImportProgress::Update(uint64_t bytes_read, int32_t recognized, int32_t imported) {
  if (!drawing_) return;
  const auto now = now_();
  if (now - last_draw_ < kInterval) return;
  last_draw_ = now;
  const ProgressFigures figures{name_, bytes_read, size_, recognized, imported,
                                std::chrono::duration<double>(now - input_start_).count()};
  std::string line = FormatProgressLine(figures);
  // A line wider than the terminal would wrap, and "\r" would not get back
  // to its start.
  const int columns = err_.Columns();
  // With 80 columns the line keeps at most 79 characters; a width of 1 or less cuts nothing.
  if (columns > 1) line.resize(std::min(line.size(), static_cast<size_t>(columns - 1)));
  Write(std::string(kLineStart).append(line).append(kEraseToEnd));
  shown_ = true;
}

void ImportProgress::Clear() {
  if (!shown_) return;
  shown_ = false;
  // Erases the line without redrawing, so the next output starts on a clean line.
  Write(std::string(kLineStart).append(kEraseToEnd));
}

void ImportProgress::Warn(std::string_view text) {
  Clear();
  try {
    err_.WriteLine("tarnvel import: " + ReplaceControlCharacters(text));
  } catch (const Exception&) {
    // A warning that cannot be written must not end the import.
  }
}

void ImportProgress::Write(std::string_view bytes) {
  if (!drawing_) return;
  try {
    err_.Write(bytes);
  } catch (const Exception&) {
    // Later drawing and clearing then write nothing.
    drawing_ = false;
  }
}

}  // namespace tarnvel
