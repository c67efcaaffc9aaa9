/*
 * Takes an exclusive flock, without waiting, on a lock file it opens or creates; when the lock is
 * refused the descriptor is closed.
 */
#include "sys/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>

namespace tarnvel {

UniqueFd TryLockFile(const std::filesystem::path& path) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.valid() && flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.Reset();
  return fd;
}

}  // namespace tarnvel
