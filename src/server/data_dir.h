// The data directory of one server: made, private to its user, when it is
// missing (an existing one that others may enter is refused, never changed),
// and locked for as long as the server uses it, so that one server runs per
// store.
#pragma once

#include <filesystem>

#include "sys/unique_fd.h"

namespace tarnvel {

class DataDir {
 public:
  // Raises EStoreError when the directory cannot be made, is not ours or
  // not private, or when another server holds it.
  explicit DataDir(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  UniqueFd lock_;
};

}  // namespace tarnvel
