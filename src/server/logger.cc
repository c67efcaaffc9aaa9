/*
 * Appends timestamped lines to the log and escapes untrusted text before it is logged.
 */
#include "server/logger.h"

#include <fcntl.h>
#include <time.h>

#include <cstdio>
#include <string>

namespace tarnvel {

Logger::Logger(const std::filesystem::path& file)
    : fd_(open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {}

void Logger::Log(std::string_view line) {
  if (!fd_.valid()) return;
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  // The stamp "YYYY-MM-DD HH:MM:SS " is 20 bytes, well within 32.
  const size_t length = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string text(stamp, length);
  text.append(line);
  text += '\n';
  // One write per line, so lines of a log shared with another writer stay whole.
  const ssize_t written = write(fd_.get(), text.data(), text.size());
  (void)written;
}

std::string LogText(std::string_view text, size_t limit) {
  std::string safe;
  for (size_t i = 0; i < text.size(); ++i) {
    // `limit` counts input bytes. Escapes widen each control byte to four characters, so the
    // output can run past `limit`. For example, "a\nb" becomes "a\x0ab".
    if (i == limit) {
      safe += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      safe += escaped;
    } else {
      safe += text[i];
    }
  }
  return safe;
}

}  // namespace tarnvel
