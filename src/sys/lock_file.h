// Holding a lock file: one process at a time may own what it stands for
// (a store, a socket).
#pragma once

#include <filesystem>

#include "sys/unique_fd.h"

namespace tarnvel {

// Opens (or makes, mode 0600) `path` and takes its exclusive flock without
// waiting. The lock lasts as long as the returned descriptor; it is invalid
// when another process holds the lock or the file cannot be opened.
UniqueFd TryLockFile(const std::filesystem::path& path);

}  // namespace tarnvel
