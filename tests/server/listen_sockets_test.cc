// The checks a socket handed over by a service manager must pass before
// quorbeld serves on it.
#include "server/listen_sockets.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/temp_dir.h"
#include "sys/default_paths.h"

namespace tarnvel::testing {
namespace {

// Binds a Unix socket of the given type at path and, when asked, makes it listen. The address
// length is the offset of sun_path plus path.size(), with no terminating NUL, so a 14-byte
// abstract name is bound with all 14 bytes. path must not be empty, since path[0] is read.
UniqueFd UnixSocket(int type, const std::string& path, bool listening, mode_t mode = 0600) {
  UniqueFd fd(socket(AF_UNIX, type, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());  // a leading NUL: abstract
  const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size), 0) << strerror(errno);
  // chmod after bind decides which users may connect. An abstract socket has no file to change, so
  // this step is skipped for it.
  if (path[0] != '\0') chmod(path.c_str(), mode);
  if (listening) {
    EXPECT_EQ(listen(fd.get(), 4), 0);
  }
  return fd;
}

// A loopback TCP listener. sin_port stays zero from the value initialisation, so the kernel picks
// a free port. It serves as a listening socket of the wrong family.
UniqueFd TcpListener() {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(fd.get(), 4), 0);
  return fd;
}

// Wraps one descriptor in the vector form that CheckHandedSockets takes.
std::vector<UniqueFd> One(UniqueFd fd) {
  std::vector<UniqueFd> fds;
  fds.push_back(std::move(fd));
  return fds;
}

// Each case builds its descriptors only when it runs. It must make CheckHandedSockets throw
// EHandedSocket with a message that contains the reason as a substring. The cases go from the
// number of sockets through their type, listening state, abstract binding and mode to a path that
// differs from the expected one.
TEST(ListenSocketsTest, ASocketThatFailsACheckIsRefusedWithTheReason) {
  TempDir dir;
  struct Case {
    std::function<std::vector<UniqueFd>()> handed;
    std::string expected;  // the --socket path, or empty
    std::string reason;
  };
  const std::string sock = dir / "q.sock";
  // Modes 0666 and 0604 both let others in, by read and write or by read alone, and both are
  // refused. Group access is tested below as accepted.
  const Case cases[] = {
      {[&] { return std::vector<UniqueFd>(); }, "", "0 sockets were handed over"},
      {[&] {
         std::vector<UniqueFd> two = One(UnixSocket(SOCK_STREAM, dir / "a", true));
         two.push_back(UnixSocket(SOCK_STREAM, dir / "b", true));
         return two;
       }, "", "2 sockets were handed over"},
      {[&] { return One(UniqueFd(open("/dev/null", O_RDONLY))); }, "", "no Unix stream socket"},
      {[&] { return One(TcpListener()); }, "", "no Unix stream socket"},
      {[&] { return One(UnixSocket(SOCK_DGRAM, sock, false)); }, "", "no Unix stream socket"},
      {[&] { return One(UnixSocket(SOCK_STREAM, sock, false)); }, "", "does not listen"},
      {[&] { return One(UnixSocket(SOCK_STREAM, std::string("\0quorbeld-test", 14), true)); }, "",
       "not bound to a path in the file system"},
      {[&] { return One(UnixSocket(SOCK_STREAM, sock, true, 0666)); }, "",
       "others may connect to the socket " + sock + " (mode 0666)"},
      {[&] { return One(UnixSocket(SOCK_STREAM, sock, true, 0604)); }, "", "(mode 0604)"},
      {[&] { return One(UnixSocket(SOCK_STREAM, sock, true)); }, dir / "other.sock",
       "bound at " + sock + ", not at " + (dir / "other.sock")},
  };
  for (const Case& c : cases) {
    // Removes the shared path left by the previous case, so the next bind on it does not fail with
    // the address in use.
    std::filesystem::remove(sock);
    try {
      CheckHandedSockets(c.handed(), c.expected);
      // Reached only when no exception came, so an accepted socket fails the case.
      ADD_FAILURE() << "accepted; expected: " << c.reason;
    } catch (const EHandedSocket& error) {
      EXPECT_NE(error.Message().find(c.reason), std::string::npos) << error.Message();
    }
  }
}

// Modes 0600 and 0660 both pass. The check hands back the same descriptor and the bound path, and
// it has set O_NONBLOCK on the descriptor.
TEST(ListenSocketsTest, AnAcceptedSocketIsServedWithoutBlocking) {
  TempDir dir;
  // The group may be let in (a shared server's SocketGroup); others never.
  for (const mode_t mode : {0600, 0660}) {
    std::filesystem::remove(dir / "q.sock");
    UniqueFd handed = UnixSocket(SOCK_STREAM, dir / "q.sock", true, mode);
    // Taken before the move, to compare with the descriptor the listener owns afterwards.
    const int fd = handed.get();
    const HandedListener listener = CheckHandedSockets(One(std::move(handed)), dir / "q.sock");
    EXPECT_EQ(listener.fd.get(), fd);
    EXPECT_EQ(listener.path, dir.path() / "q.sock");
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  }
}

TEST(ListenSocketsTest, ASocketDirectoryIsCheckedAsOneOfItsOwn) {
  TempDir dir;
  dir.MakeDir("real");
  dir.Link(dir / "real", "link");
  // The socket file itself is fine, but its directory is reached through a symbolic link. Even
  // with no expected path, the directory check throws EUnsafeDirectory rather than EHandedSocket.
  UniqueFd handed = UnixSocket(SOCK_STREAM, dir / "link/q.sock", true);
  try {
    CheckHandedSockets(One(std::move(handed)), "");
    ADD_FAILURE() << "a socket behind a link was accepted";
  } catch (const EUnsafeDirectory& error) {
    EXPECT_NE(error.Message().find("is a symbolic link"), std::string::npos) << error.Message();
  }
}

}  // namespace
}  // namespace tarnvel::testing
