// The listening socket a service manager may hand quorbeld when it starts it
// on the first connection (socket activation: LISTEN_FDS and LISTEN_PID,
// read through libsystemd), the checks such a socket must pass before the
// server answers on it, and the readiness the manager may wait for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "sys/unique_fd.h"

namespace tarnvel {

// A socket handed over that the server must not serve on; the message says why.
class EHandedSocket : public Exception {
 public:
  explicit EHandedSocket(std::string message) : Exception("EHandedSocket", std::move(message)) {}
};

// The descriptors handed to this process, close-on-exec, and the variables
// that named them removed; empty when the process was started without any.
std::vector<UniqueFd> TakeHandedSockets();

struct HandedListener {
  UniqueFd fd;                  // non-blocking, as the loop needs
  std::filesystem::path path;   // where it is bound
};

// The one socket of `handed`, once it has passed every check: it is a Unix
// stream socket that listens, bound to a path in the file system; the file
// there is a socket of ours or root's that others (neither owner nor group)
// may not connect to; its directory passes the rule of a socket directory
// (MakeSocketDir). With `expected` not empty, it must be bound there.
// Raises EHandedSocket (or EUnsafeDirectory) with the reason.
HandedListener CheckHandedSockets(std::vector<UniqueFd> handed,
                                  const std::filesystem::path& expected);

// Tells a service manager that waits for it (NOTIFY_SOCKET) that the server
// answers now, or that it is stopping; nothing when none waits.
void NotifyReady(const std::string& status);
void NotifyStopping();

}  // namespace tarnvel
