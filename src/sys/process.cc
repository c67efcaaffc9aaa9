/*
 * Lets a process drop the descriptors and streams its starter left it.
 */
#include "sys/process.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnvel {

void CloseInheritedFiles() {
  // close_range closes descriptors 3 and up in one call; where it fails, each number below the
  // open-file limit is closed one by one.
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    const long max_fd = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < max_fd; ++fd) close(static_cast<int>(fd));
  }
}

void StreamsToNull() {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) return;
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  if (null > STDERR_FILENO) close(null);
}

}  // namespace tarnvel
