// Reading a whole file into memory, with other writers shut out meanwhile.
#pragma once

#include <string>

namespace tarnvel {

// Opens the file, takes a shared advisory lock (flock) for the time of the
// read, reads every byte, unlocks and closes it. A file that cannot be
// opened, locked or read to its end, a directory included, raises
// EFOpenError::ForPath(path); nothing stays open afterwards.
std::string LoadFileBytes(const std::string& path);

}  // namespace tarnvel
