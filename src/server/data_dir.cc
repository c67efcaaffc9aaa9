#include "server/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>

#include "server/store_error.h"
#include "sys/default_paths.h"

namespace tarnvel {

DataDir::DataDir(std::filesystem::path path) : path_(std::move(path)) {
  if (!MakePrivateDir(path_)) throw EStoreError("cannot create the data directory " + path_.string());
  lock_.Reset(open((path_ / "quorbeld.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock_.valid() || flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
    throw EStoreError("another server runs on the store " + path_.string());
}

}  // namespace tarnvel
