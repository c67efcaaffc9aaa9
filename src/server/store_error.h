// The error of the news store: SQLite failures and what the store refuses.
// The request handler turns it into the exception code of the failed call,
// with this message as its description.
#pragma once

#include <string>

#include "base/error.h"

namespace tarnvel {

class EStoreError : public Exception {
 public:
  explicit EStoreError(std::string message) : Exception("EStoreError", std::move(message)) {}
};

}  // namespace tarnvel
