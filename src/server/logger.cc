#include "server/logger.h"

#include <fcntl.h>
#include <time.h>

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
  const size_t length = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string text(stamp, length);
  text.append(line);
  text += '\n';
  // One write per line, so lines of a log shared with another writer stay whole.
  const ssize_t written = write(fd_.get(), text.data(), text.size());
  (void)written;
}

}  // namespace tarnvel
