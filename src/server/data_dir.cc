#include "server/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>

#include "server/store_error.h"
#include "sys/default_paths.h"

namespace tarnvel {

DataDir::DataDir(std::filesystem::path path) : path_(std::move(path)) {
  try {
    MakePrivateDir(path_);
  } catch (const EUnsafeDirectory& problem) {
    throw EStoreError("cannot use the data directory: " + problem.Message());
  }
  lock_.Reset(open((path_ / "quorbeld.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock_.valid() || flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
    throw EStoreError("another server runs on the store " + path_.string());
}

}  // namespace tarnvel
