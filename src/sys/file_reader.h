// The one way the programs read a whole file: with other writers shut out
// while it is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnvel {

// Opens the file, takes a shared advisory lock (flock) for the time of the
// read, reads every byte, unlocks and closes it. A file that cannot be
// opened, locked or read to its end, a directory included, raises
// EFOpenError::ForPath(path); nothing stays open afterwards.
std::string ReadFileBytes(const std::string& path);

// The value of `key` in `section` of the INI file at `path`, by the rules of
// FindIniValue; none when the file cannot be read or lacks it.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key);

}  // namespace tarnvel
