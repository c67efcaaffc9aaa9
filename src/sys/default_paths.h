// Where the server keeps its socket and its data when nothing else is said,
// and how those directories are made. Client and server share this so that
// "Socket=default" in a registration and a quorbeld started without options
// meet at the same path. No environment variable is read: everything comes
// from the user id and the passwd entry.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace tarnvel {

// A directory that cannot be made or must not be used; the message says why.
class EUnsafeDirectory : public Exception {
 public:
  explicit EUnsafeDirectory(std::string message)
      : Exception("EUnsafeDirectory", std::move(message)) {}
};

// /run/user/<uid>/quorbel/quorbeld.sock when /run/user/<uid> exists and is
// writable, else /tmp/quorbel-<uid>/quorbeld.sock.
std::filesystem::path DefaultSocketPath();

// <home from the passwd entry>/.local/share/quorbel
std::filesystem::path DefaultDataDir();

// Both make the missing directories of `dir` (its parents included) with
// mode 0700 and never change the mode of one that exists.
//
// A directory for our data: it must be ours, a real directory (not a link)
// and closed to everyone else; an existing one that others may enter is
// refused rather than changed behind its owner's back.
void MakePrivateDir(const std::filesystem::path& dir);
// A directory to hold our socket, possibly shared (such as /tmp): refused
// when it is a link, belongs to another user other than root, or when others
// may write to it (and so swap our socket) without the sticky bit.
void MakeSocketDir(const std::filesystem::path& dir);

// True when `dir` is a directory MakePrivateDir would accept as it stands.
bool IsPrivateDir(const std::filesystem::path& dir);

// A file mode as the messages show it: four octal digits ("0755").
std::string OctalMode(unsigned mode);

}  // namespace tarnvel
