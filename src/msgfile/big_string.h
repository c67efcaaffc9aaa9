// tBigString8 collects a long 8-bit text from many small appends. Bytes are
// staged in a fixed buffer inside the object and moved to the collected text
// a block at a time, so the text gathered so far is not copied per append.
// The object is about one megabyte: make it on the heap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnvel {

class tBigString8 final {
 public:
  static constexpr int32_t kStagingSize = 1000000;

  tBigString8() { Assign({}); }
  tBigString8(const tBigString8&) = delete;
  tBigString8& operator=(const tBigString8&) = delete;

  // The content becomes exactly S; staged bytes are dropped unmoved.
  void Assign(std::string_view S);

  // One comparison and one store; the staging buffer moves only when one
  // more byte arrives after it holds kStagingSize bytes.
  void AppendChar(char C) {
    if (fill_ == kStagingSize - 1) Flush();
    staging_[static_cast<size_t>(++fill_)] = C;
  }

  // Same result as AppendChar for each byte of S in turn.
  void AppendString(std::string_view S);

  // The whole content; the builder stays usable for further appends.
  const std::string& AsString();
  // As AsString, moving the text out; the builder is empty afterwards. For a
  // caller that releases the builder right after taking its text.
  std::string TakeString();

  // Moves the staged bytes behind the collected text.
  void Flush();

  // Index of the last staged byte, -1 when nothing is staged.
  int32_t Fill() const { return fill_; }
  // The text flushed so far.
  const std::string& Collected() const { return collected_; }

 private:
  std::array<char, kStagingSize> staging_;
  int32_t fill_ = -1;
  std::string collected_;
};

}  // namespace tarnvel
