/*
 * Opens files for reading under a shared flock and reads them whole. SharedReadFile owns the
 * descriptor, its fstat and the lock, and its destructor releases the lock. ReadFileBytes reads
 * through it with ReadSome, which waits when a descriptor is non-blocking. ReadSettingFileNow
 * never waits for a lock, and ReadIniValue turns any open or read failure into no value.
 */
#include "sys/file_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "base/ini_file.h"

namespace tarnvel {

SharedReadFile::SharedReadFile(const std::string& path, bool regular_only) {
  // Opening a FIFO for reading would wait for a writer; without blocking it
  // opens at once and fstat tells what it is.
  const int flags = O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
  fd_.Reset(::open(path.c_str(), flags));
  if (!fd_.valid() || ::fstat(fd_.get(), &status_) != 0 || S_ISDIR(status_.st_mode) ||
      (regular_only && !S_ISREG(status_.st_mode))) {
    throw EFOpenError::ForPath(path);
  }
  // The non-blocking flag served only the open; it is cleared so that later reads block as usual.
  if (regular_only) {
    const int status_flags = ::fcntl(fd_.get(), F_GETFL);
    if (status_flags < 0 || ::fcntl(fd_.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
      throw EFOpenError::ForPath(path);
    }
  }
  int rc;
  // LOCK_SH waits while an exclusive lock is held, and a signal can break that wait, hence the
  // retry.
  do {
    rc = ::flock(fd_.get(), LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) throw EFOpenError::ForPath(path);
  locked_ = true;
}

SharedReadFile::~SharedReadFile() {
  if (locked_) ::flock(fd_.get(), LOCK_UN);
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd wait{fd, POLLIN, 0};
    // poll with no timeout waits until input arrives; an interrupted poll just loops back to read.
    if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

std::string ReadFileBytes(const std::string& path) {
  const SharedReadFile file(path, false);
  const struct stat& st = file.status();
  // One spare byte lets the final zero-length read land without a resize.
  std::string bytes(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 64 * 1024, '\0');
  size_t used = 0;
  for (;;) {
    // The buffer doubles when full, to at least 64 KiB. A 10-byte file starts at 11 bytes: the
    // spare byte takes the zero-length read, so no resize happens.
    if (used == bytes.size()) bytes.resize(std::max<size_t>(2 * bytes.size(), 64 * 1024));
    const ssize_t n = ReadSome(file.fd(), bytes.data() + used, bytes.size() - used);
    if (n < 0) throw EFOpenError::ForPath(path);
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
  // LOCK_NB makes a writer's exclusive lock an immediate failure instead of a wait.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 || ::fstat(fd.get(), &st) != 0 ||
      !S_ISREG(st.st_mode) || static_cast<uintmax_t>(st.st_size) > max_size)
    throw EFOpenError::ForPath(path);
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFOpenError::ForPath(path);
    // A file that shrank after fstat ends early; the resize below keeps only what was read.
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
