// The few Unix stream socket operations that client and server share.
#pragma once

#include <filesystem>

#include "sys/unique_fd.h"

namespace tarnvel {

// A connected, blocking, close-on-exec socket; invalid when nothing listens
// at `path` (errno tells why).
UniqueFd ConnectUnix(const std::filesystem::path& path);

// A listening, non-blocking socket bound at `path` with mode 0600. A stale
// socket file that nothing answers on is replaced; one that answers is left
// alone and the result is invalid (errno EADDRINUSE).
UniqueFd ListenUnix(const std::filesystem::path& path);

// Writes all of `size` bytes, retrying on EINTR and partial writes; false
// on any other failure (errno tells why).
bool WriteAll(int fd, const char* data, size_t size);

enum class SendProgress {
  kDone,        // every byte is sent
  kWouldBlock,  // the socket takes no more now
  kFailed,      // the connection is gone (errno tells why)
};

// Sends data[sent, size) without waiting and moves `sent` on by what went.
SendProgress SendWithoutWaiting(int fd, const char* data, size_t size, size_t& sent);

}  // namespace tarnvel
