/*
 * Wraps the Unix stream socket calls that client and server share. FillAddress checks the path and
 * copies it into a sockaddr_un for both ConnectUnix and ListenUnix. ListenUnix first probes the
 * path with ConnectUnix, so a server that answers is never displaced. WriteAll sends until every
 * byte is out, and SendWithoutWaiting stops when the socket is full.
 */
#include "sys/unix_socket.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace tarnvel {
namespace {

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // An empty path is refused, and the path must leave room for the terminating zero in sun_path.
  if (text.empty() || text.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(address.sun_path, text.data(), text.size());
  return true;
}

}  // namespace

UniqueFd ConnectUnix(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return UniqueFd();
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  int rc;
  do {
    rc = connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return UniqueFd();
  return fd;
}

UniqueFd ListenUnix(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return UniqueFd();
  if (ConnectUnix(path).valid()) {
    errno = EADDRINUSE;
    return UniqueFd();
  }
  struct stat st {};
  // Only a leftover socket file is removed; any other kind of file at the path stays, and bind
  // then fails.
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return fd;
  // Bind under a umask that leaves the socket to its owner alone, so there is
  // no moment in which others could connect.
  const mode_t old_mask = umask(0177);
  const int rc = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old_mask);
  if (rc != 0) return UniqueFd();
  chmod(path.c_str(), 0600);
  // 64 is the backlog of pending connections that may wait for accept.
  if (listen(fd.get(), 64) != 0) return UniqueFd();
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE failure instead of a SIGPIPE.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

SendProgress SendWithoutWaiting(int fd, const char* data, size_t size, size_t& sent) {
  while (sent < size) {
    // MSG_DONTWAIT keeps even a blocking socket from waiting. Progress stays in sent, so once the
    // socket is writable the caller can call again with the same arguments.
    const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? SendProgress::kWouldBlock
                                                     : SendProgress::kFailed;
    }
    sent += static_cast<size_t>(n);
  }
  return SendProgress::kDone;
}

}  // namespace tarnvel
