// Message-IDs the server makes for messages that arrive without one.
#pragma once

#include <string>

namespace tarnvel {

// "<" time "." serial "." random "@quorbeld.invalid>": the time in
// microseconds, a per-process serial and 64 random bits, so that two ids
// never meet, not even across restarts or two servers.
std::string NewMessageId();

}  // namespace tarnvel
