// The Message-ID the server gives a message that arrives without one.
#pragma once

#include <string>
#include <string_view>

namespace tarnvel {

// "<" the SHA-256 of the message's bytes in hex "@sha256.quorbeld.invalid>":
// the same message gets the same id however often it comes, so the history
// refuses it again like any duplicate, while different messages never meet.
std::string DerivedMessageId(std::string_view message);

}  // namespace tarnvel
