// The one way the programs read a whole file: with other writers shut out
// while it is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvel {

// Opens the file, takes a shared advisory lock (flock) for the time of the
// read, reads every byte, unlocks and closes it. A file that cannot be
// opened, locked or read to its end, a directory included, raises
// EFOpenError::ForPath(path); nothing stays open afterwards.
std::string ReadFileBytes(const std::string& path);

// A small setting file read by a server that must not wait: no lock is
// waited for (a file locked by a writer counts as unreadable), only a
// regular file of at most `max_size` bytes is read. Nothing when the file
// does not exist; raises EFOpenError::ForPath(path) when it cannot be read.
std::optional<std::string> ReadSettingFileNow(const std::string& path, size_t max_size);

// The value of `key` in `section` of the INI file at `path`, by the rules of
// FindIniValue; none when the file cannot be read or lacks it.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key);

}  // namespace tarnvel
