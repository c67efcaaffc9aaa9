#include "base/error.h"

namespace tarnvel {

EFOpenError EFOpenError::ForPath(const std::string& path) {
  return EFOpenError("Datei " + path + " kann nicht geöffnet werden");
}

}  // namespace tarnvel
