// Where the server keeps its socket and its data when nothing else is said.
// Client and server share this so that "Socket=default" in a registration and
// a quorbeld started without options meet at the same path. No environment
// variable is read: everything comes from the user id and the passwd entry.
#pragma once

#include <filesystem>

namespace tarnvel {

// /run/user/<uid>/quorbel/quorbeld.sock when /run/user/<uid> exists and is
// writable, else /tmp/quorbel-<uid>/quorbeld.sock.
std::filesystem::path DefaultSocketPath();

// <home from the passwd entry>/.local/share/quorbel
std::filesystem::path DefaultDataDir();

// Creates `dir` and its missing parents; the last component gets mode 0700.
// Returns false when it cannot be created, is not a directory (a symlink
// included) or belongs to another user.
bool MakePrivateDir(const std::filesystem::path& dir);

}  // namespace tarnvel
