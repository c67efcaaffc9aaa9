#include "server/message_id.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <random>

namespace tarnvel {

std::string NewMessageId() {
  static std::mt19937_64 random{std::random_device{}()};
  static uint64_t serial = 0;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  char text[96];
  std::snprintf(text, sizeof text, "<%" PRIx64 ".%" PRIu64 ".%016" PRIx64 "@quorbeld.invalid>",
                static_cast<uint64_t>(micros), ++serial, random());
  return text;
}

}  // namespace tarnvel
