/*
 * Builds open and read errors whose German messages name the file path and, for reads, the reason.
 */
#include "base/error.h"

namespace tarnvel {

EFOpenError EFOpenError::ForPath(const std::string& path) {
  return EFOpenError("Datei " + path + " kann nicht geöffnet werden");
}

EReadError EReadError::ForPath(const std::string& path, const std::string& reason) {
  return EReadError("Datei " + path + " kann nicht gelesen werden: " + reason);
}

}  // namespace tarnvel
