// The one way the programs open a file for reading: with other writers shut
// out (a shared flock) for as long as it is read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sys/unique_fd.h"

namespace tarnvel {

// A file open for reading under a shared advisory lock (flock); writers that
// take the exclusive lock wait until it is closed.
class SharedReadFile {
 public:
  // Opens and locks `path`. A file that cannot be opened or locked, or is a
  // directory, raises EFOpenError::ForPath(path). With `regular_only`
  // anything but a regular file is refused the same way, and a FIFO is
  // never waited on.
  SharedReadFile(const std::string& path, bool regular_only);
  ~SharedReadFile();
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;

  int fd() const { return fd_.get(); }
  // As fstat gave it right after opening.
  const struct stat& status() const { return status_; }

 private:
  UniqueFd fd_;
  struct stat status_ {};
  bool locked_ = false;
};

// Up to `size` bytes from `fd` into `buffer`: retried after a signal, and
// waiting for input on a descriptor left non-blocking. 0 at the end of the
// data; -1 with errno set on a failure.
ssize_t ReadSome(int fd, char* buffer, size_t size);

// Opens the file as SharedReadFile does, reads every byte, unlocks and
// closes it. A file that cannot be opened, locked or read to its end, a
// directory included, raises EFOpenError::ForPath(path); nothing stays open
// afterwards.
std::string ReadFileBytes(const std::string& path);

// A small setting file read by a server that must not wait: no lock is
// waited for (a file locked by a writer counts as unreadable), only a
// regular file of at most `max_size` bytes is read. Nothing when the file
// does not exist; raises EFOpenError::ForPath(path) when it cannot be read.
std::optional<std::string> ReadSettingFileNow(const std::string& path, size_t max_size);

// The value of `key` in `section` of the INI file at `path`, by the rules of
// FindIniValue; none when the file cannot be read or lacks it.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key);

}  // namespace tarnvel
