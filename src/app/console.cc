#include "app/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"

namespace tarnvel {
namespace {
constexpr size_t kBufferSize = 256 * 1024;

constexpr int kCapturedColumns = 80;
}  // namespace

Console::Console(int fd, bool write_through)
    : fd_(fd), write_through_(write_through), terminal_(isatty(fd) == 1) {
  if (!write_through_) buffer_.reserve(kBufferSize);
}

Console::Console(std::string* capture, bool terminal) : terminal_(terminal), capture_(capture) {}

Console::~Console() {
  try {
    Flush();
  } catch (const Exception&) {
    // The top level flushes before it ends; a failure here has no one left to tell.
  }
}

Console& Console::Standard() {
  static Console console(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
  return console;
}

Console& Console::StandardError() {
  static Console console(STDERR_FILENO, true);
  return console;
}

int Console::Columns() const {
  if (!terminal_) return 0;
  if (capture_ != nullptr) return kCapturedColumns;
  winsize size{};
  return ::ioctl(fd_, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void Console::Write(std::string_view bytes) {
  if (capture_ != nullptr) {
    capture_->append(bytes);
    return;
  }
  if (write_through_) {
    WriteOut(bytes);
    return;
  }
  if (buffer_.size() + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      WriteOut(bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void Console::Flush() {
  if (buffer_.empty()) return;
  std::string pending;
  pending.swap(buffer_);
  buffer_.reserve(kBufferSize);
  WriteOut(pending);
}

void Console::WriteOut(std::string_view bytes) {
  if (failed_) throw EInOutError("Schreibfehler auf der Standardausgabe");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      throw EInOutError(std::string("Schreibfehler auf der Standardausgabe: ") +
                        std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace tarnvel
