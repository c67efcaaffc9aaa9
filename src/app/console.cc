/*
 * Writes bytes to a file descriptor, or appends them to a capture string in tests. Writes either
 * go out at once or collect in a 256 KiB buffer that Flush, WriteFlushed or the destructor
 * empties. Every real write goes through WriteOut, which retries interrupted and partial writev
 * calls. After the first failure it raises on every later call.
 */
#include "app/console.h"

#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/error.h"

namespace tarnvel {
namespace {
// The buffer's limit; a write that would pass it flushes first.
constexpr size_t kBufferSize = 256 * 1024;

constexpr int kCapturedColumns = 80;
}  // namespace

Console::Console(int fd, bool write_through)
    : fd_(fd), write_through_(write_through), terminal_(isatty(fd) == 1) {
  // Reserving once means appends up to the limit never reallocate.
  if (!write_through_) buffer_.reserve(kBufferSize);
}

Console::Console(std::string* capture, bool terminal) : terminal_(terminal), capture_(capture) {}

Console::~Console() {
  // The destructor must not throw, so a failed final flush is swallowed.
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
  // A capture that claims a terminal reports a fixed width, so tests do not depend on a real
  // terminal.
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
  // For example, with 200 KiB waiting, a 100 KiB write flushes the 200 KiB and then buffers the
  // 100 KiB. A write of 256 KiB or more skips the buffer entirely.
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
  // The buffer keeps its room; after a failed write nothing is written again.
  WriteOut(buffer_);
  buffer_.clear();
}

void Console::WriteFlushed(std::string_view bytes) {
  if (capture_ != nullptr) {
    capture_->append(bytes);
    return;
  }
  // The waiting buffer goes first and these bytes second, in one writev.
  WriteOut(buffer_, bytes);
  buffer_.clear();
}

void Console::WriteOut(std::string_view first, std::string_view second) {
  // failed_ is sticky, so output never resumes after a lost piece.
  if (failed_) throw EInOutError("Schreibfehler auf der Standardausgabe");
  while (!first.empty() || !second.empty()) {
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    // Only the second part is passed once the first is empty, which avoids a zero-length iovec.
    const ssize_t n = first.empty() ? ::writev(fd_, parts + 1, 1) : ::writev(fd_, parts, 2);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      throw EInOutError(std::string("Schreibfehler auf der Standardausgabe: ") +
                        std::strerror(errno));
    }
    auto written = static_cast<size_t>(n);
    // Splits a partial write across both parts: with 10 bytes written and 6 left in first, first
    // empties and second drops 4.
    const size_t from_first = std::min(written, first.size());
    first.remove_prefix(from_first);
    second.remove_prefix(written - from_first);
  }
}

}  // namespace tarnvel
