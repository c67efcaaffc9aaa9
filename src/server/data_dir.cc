/*
 * Makes the data directory private and holds its lock file for the object's whole life.
 */
#include "server/data_dir.h"

#include "server/store_error.h"
#include "sys/default_paths.h"
#include "sys/lock_file.h"

namespace tarnvel {

DataDir::DataDir(std::filesystem::path path) : path_(std::move(path)) {
  try {
    MakePrivateDir(path_);
  } catch (const EUnsafeDirectory& problem) {
    // The directory problem is passed on as a store error.
    throw EStoreError("cannot use the data directory: " + problem.Message());
  }
  lock_ = TryLockFile(path_ / "quorbeld.lock");
  if (!lock_.valid())
    throw EStoreError("another server runs on the store " + path_.string());
}

}  // namespace tarnvel
