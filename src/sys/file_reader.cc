#include "sys/file_reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "base/ini_file.h"
#include "sys/unique_fd.h"

namespace tarnvel {

namespace {

// A shared flock held for the lifetime of the object; writers that take the
// exclusive lock wait until it is released.
class SharedLock {
 public:
  explicit SharedLock(int fd) : fd_(fd) {
    int rc;
    do {
      rc = ::flock(fd_, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    held_ = rc == 0;
  }
  ~SharedLock() {
    if (held_) ::flock(fd_, LOCK_UN);
  }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) throw EFOpenError::ForPath(path);
  SharedLock lock(fd.get());
  struct stat st {};
  if (!lock.held() || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    throw EFOpenError::ForPath(path);
  }

  // One spare byte lets the final zero-length read land without a resize.
  std::string bytes(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 64 * 1024, '\0');
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(std::max<size_t>(2 * bytes.size(), 64 * 1024));
    const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFOpenError::ForPath(path);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

std::optional<std::string> ReadSettingFileNow(const std::string& path, size_t max_size) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    throw EFOpenError::ForPath(path);
  }
  struct stat st {};
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 || ::fstat(fd.get(), &st) != 0 ||
      !S_ISREG(st.st_mode) || static_cast<uintmax_t>(st.st_size) > max_size)
    throw EFOpenError::ForPath(path);
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFOpenError::ForPath(path);
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  return bytes;  // the lock goes with the descriptor
}

std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
  try {
    return FindIniValue(ReadFileBytes(path), section, key);
  } catch (const EFOpenError&) {
    return std::nullopt;
  }
}

}  // namespace tarnvel
