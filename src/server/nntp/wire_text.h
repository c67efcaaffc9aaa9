// Article text on the NNTP wire. Going out, a multi-line block has CR LF
// line ends and a doubled dot at the start of a line that begins with one;
// a stored line that ends in a bare LF goes out ending in CR LF, and a last
// line without a line end gets one. Coming in, the block ends at a line
// that holds a single dot; the doubled dots lose one, and the bytes are kept
// as they came, line ends included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnvel {

// Appends `text` as the lines of a block (without the terminating ".").
void AppendDotStuffed(std::string& out, std::string_view text);

// The length of the longest start of `text` that is at most `size` bytes
// long and ends after a LF; the whole text when it is no longer than `size`;
// when the first line is longer, that line. So a text cut there goes out as
// whole lines.
size_t WholeLinesPrefix(std::string_view text, size_t size);

// Reads one block as it arrives, in pieces of any size.
class BlockReceiver {
 public:
  // Keeps at most `max_size` bytes; more makes the block too large and is
  // dropped (the rest is still read to the end of the block).
  explicit BlockReceiver(size_t max_size) : max_size_(max_size) {}

  // Takes bytes up to and including the terminating line; returns how many
  // it took (less than `data.size()` only when the block ended).
  size_t Take(std::string_view data);

  bool done() const { return state_ == State::kDone; }
  bool too_large() const { return too_large_; }
  // The block's bytes (the terminating line not included).
  std::string& text() { return text_; }

 private:
  enum class State { kLineStart, kDot, kDotCr, kInLine, kDone };
  void Keep(std::string_view bytes);

  size_t max_size_;
  State state_ = State::kLineStart;
  bool too_large_ = false;
  std::string text_;
};

}  // namespace tarnvel
