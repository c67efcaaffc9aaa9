/*
 * Bytes are staged in a fixed buffer whose last used index is fill_. They move behind collected_
 * in one append, either when the buffer is full or when the text is asked for.
 */
#include "msgfile/big_string.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarnvel {

void tBigString8::Assign(std::string_view S) {
  fill_ = -1;
  collected_.assign(S);
}

void tBigString8::AppendString(std::string_view S) {
  // Block copies with the flush points AppendChar would have.
  while (!S.empty()) {
    if (fill_ == kStagingSize - 1) Flush();
    const size_t room = static_cast<size_t>(kStagingSize - 1 - fill_);
    const size_t n = std::min(room, S.size());
    std::memcpy(staging_.data() + fill_ + 1, S.data(), n);
    fill_ += static_cast<int32_t>(n);
    S.remove_prefix(n);
  }
}

void tBigString8::Flush() {
  if (fill_ < 0) return;
  collected_.append(staging_.data(), static_cast<size_t>(fill_) + 1);
  fill_ = -1;
}

const std::string& tBigString8::AsString() {
  Flush();
  return collected_;
}

std::string tBigString8::TakeString() {
  Flush();
  std::string text = std::move(collected_);
  // clear leaves the moved-from string surely empty, so later appends start a fresh text.
  collected_.clear();
  return text;
}

}  // namespace tarnvel
