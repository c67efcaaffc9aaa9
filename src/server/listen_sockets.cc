/*
 * Takes sockets from the service manager and checks the single one that is expected, in order: how
 * many there are, socket type, listening state, bound path, the expected path, the directory, the
 * file and its mode. Only then does it make the socket non-blocking. Any failure stops the start
 * with an EHandedSocket. It also sends the readiness and stopping notices.
 */
#include "server/listen_sockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "sys/default_paths.h"

namespace tarnvel {
namespace {

// Where `fd` is bound; empty for an unnamed or abstract socket, which has
// no file whose mode could keep others out.
std::filesystem::path BoundPath(int fd) {
  sockaddr_un address{};
  socklen_t size = sizeof address;
  // A returned size that does not reach sun_path means the socket is unnamed. A leading NUL in
  // sun_path means it is abstract.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      address.sun_family != AF_UNIX || size <= offsetof(sockaddr_un, sun_path) ||
      address.sun_path[0] == '\0')
    return {};
  // sun_path need not be NUL-terminated, so its length is bounded by the size that getsockname
  // returned.
  const size_t length = strnlen(address.sun_path, size - offsetof(sockaddr_un, sun_path));
  return std::filesystem::path(std::string(address.sun_path, length));
}

void CheckSocketFile(const std::filesystem::path& path) {
  struct stat st {};
  // lstat does not follow a symlink, so a link at the path fails the socket test below.
  if (lstat(path.c_str(), &st) != 0)
    throw EHandedSocket("the socket handed over is bound at " + path.string() +
                        ", which cannot be found: " + std::strerror(errno));
  if (!S_ISSOCK(st.st_mode))
    throw EHandedSocket(path.string() + ", where the socket handed over is bound, is no socket");
  if (st.st_uid != getuid() && st.st_uid != 0)
    throw EHandedSocket("the socket " + path.string() + " belongs to another user (uid " +
                        std::to_string(st.st_uid) + ")");
  // Only the bits for others are checked. Owner and group may connect.
  if ((st.st_mode & 0007) != 0)
    throw EHandedSocket("others may connect to the socket " + path.string() + " (mode " +
                        OctalMode(st.st_mode) + "); hand over one with mode 0600 (SocketMode=0600)");
}

}  // namespace

std::vector<UniqueFd> TakeHandedSockets() {
  std::vector<UniqueFd> fds;
  // Variables that are not meant for this process (LISTEN_PID another's)
  // or make no sense count as none: the server then binds its own socket.
  const int count = sd_listen_fds(1);
  for (int i = 0; i < count; ++i) fds.emplace_back(SD_LISTEN_FDS_START + i);
  return fds;
}

HandedListener CheckHandedSockets(std::vector<UniqueFd> handed,
                                  const std::filesystem::path& expected) {
  if (handed.size() != 1)
    throw EHandedSocket(std::to_string(handed.size()) +
                        " sockets were handed over; quorbeld serves on one");
  HandedListener listener{std::move(handed.front()), {}};
  const int fd = listener.fd.get();
  // The first check ignores the listening state (-1) and tests only the type. The second requires
  // listening (1), so each failure gets its own message. A negative error result also counts as
  // failure.
  if (sd_is_socket(fd, AF_UNIX, SOCK_STREAM, -1) <= 0)
    throw EHandedSocket("the descriptor handed over is no Unix stream socket");
  if (sd_is_socket(fd, AF_UNIX, SOCK_STREAM, 1) <= 0)
    throw EHandedSocket("the socket handed over does not listen");
  listener.path = BoundPath(fd);
  if (listener.path.empty())
    throw EHandedSocket("the socket handed over is not bound to a path in the file system");
  if (!expected.empty() && listener.path != expected)
    throw EHandedSocket("the socket handed over is bound at " + listener.path.string() +
                        ", not at " + expected.string());
  // The directory is checked before the file inside it.
  MakeSocketDir(listener.path.parent_path());
  CheckSocketFile(listener.path);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
    throw EHandedSocket(std::string("cannot use the socket handed over: ") + std::strerror(errno));
  return listener;
}

void NotifyReady(const std::string& status) {
  // The 0 leaves NOTIFY_SOCKET set, so NotifyStopping can still reach the manager later.
  sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
}

void NotifyStopping() { sd_notify(0, "STOPPING=1"); }

}  // namespace tarnvel
