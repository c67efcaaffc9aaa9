// The error of the news service's setup (an address it cannot listen on).
#pragma once

#include <string>

#include "base/error.h"

namespace tarnvel {

class ENntpError : public Exception {
 public:
  explicit ENntpError(std::string message) : Exception("ENntpError", std::move(message)) {}
};

}  // namespace tarnvel
