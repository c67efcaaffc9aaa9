/*
 * Reads an input through a window whose bytes are addressed by file offsets. window_start_ is the
 * offset of its first byte, keep_from_ the earliest offset a caller may return to, and position_
 * the read point. Refill drops bytes before keep_from_, then resizes and reads more. ReadLine and
 * ReadBlock move keep_from_ forward, which bounds how far SetPosition may go back.
 */
#include "msgfile/textfile.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"

namespace tarnvel {
namespace {

// What one read asks of the input, and the size the window starts with and
// comes back to after a long line.
constexpr size_t kChunkSize = 1 << 20;
// A block at least this long is read past the window, straight into place.
constexpr size_t kDirectBlockSize = 64 * 1024;

}  // namespace

TTextfile::TTextfile(const std::string& FileName, char Mode)
    : TTextfile(InputBytes::OpenFile(FileName), Mode) {}

TTextfile::TTextfile(std::unique_ptr<InputBytes> Input, char Mode)
    : input_(std::move(Input)), mode_(Mode) {
  // The buffer must exist before DetectLineEnds looks ahead; with keep_from_ still 0, the bytes it
  // looks at stay held and reading starts at offset 0.
  Resize(kChunkSize);
  DetectLineEnds();
}

// Copies the held bytes to the front of the new buffer; window_start_ is unchanged, so every
// offset keeps its meaning.
void TTextfile::Resize(size_t capacity) {
  // Not zeroed: only bytes read into it are ever looked at.
  std::unique_ptr<char[]> bigger(new char[capacity]);
  if (window_fill_ > 0) std::memcpy(bigger.get(), window_.get(), window_fill_);
  window_ = std::move(bigger);
  capacity_ = capacity;
}

bool TTextfile::Refill() {
  if (input_ended_) return false;
  // With window_start_ 100 and keep_from_ 130, the first 30 bytes are dropped and the rest moved
  // to the front.
  const size_t drop = keep_from_ - window_start_;
  if (drop > 0) {
    std::memmove(window_.get(), window_.get() + drop, window_fill_ - drop);
    window_start_ += drop;
    window_fill_ -= drop;
  }
  // A window still full after the drop holds a line longer than itself, so a 1 MiB window becomes
  // 2 MiB, then 4 MiB.
  if (window_fill_ == capacity_) {
    Resize(2 * capacity_);
  } else if (capacity_ > kChunkSize && window_fill_ < capacity_ / 4) {
    // A long line is behind us: give its room back.
    Resize(std::max(kChunkSize, 2 * window_fill_));
  }
  const size_t n = input_->Read(window_.get() + window_fill_, capacity_ - window_fill_);
  window_fill_ += n;
  // A zero read marks the end; later calls return false without asking the input again.
  input_ended_ = n == 0;
  return n > 0;
}

void TTextfile::SetPosition(size_t Position) {
  if (Position < keep_from_ || Position > WindowEnd()) {
    throw EReadError::ForPath(FileName(), "position " + std::to_string(Position) + " is no longer held");
  }
  position_ = Position;
}

std::string_view TTextfile::Lookahead(size_t Count) {
  while (WindowEnd() - position_ < Count && Refill()) {
  }
  return std::string_view(At(position_), WindowEnd() - position_);
}

void TTextfile::DetectLineEnds() {
  lf_only_ = false;
  for (size_t scanned = 0;;) {
    const std::string_view head = Lookahead(scanned + 1);
    // No new bytes arrived, so the data end without any CR or LF and lf_only_ stays false.
    if (head.size() == scanned) return;
    const size_t first = head.find_first_of("\r\n", scanned);
    if (first != std::string_view::npos) {
      lf_only_ = head[first] == '\n';
      return;
    }
    scanned = head.size();
  }
}

void TTextfile::ReadLine(std::string& Line) {
  Line.clear();
  if (Eof()) return;
  // Lets a caller set Position back to this line's start, as the mbox reader does when it meets
  // the next separator.
  keep_from_ = position_;
  const char line_end = lf_only_ ? '\n' : '\r';
  size_t scanned = position_;
  for (;;) {
    const auto* end = static_cast<const char*>(std::memchr(At(scanned), line_end, WindowEnd() - scanned));
    if (end != nullptr) {
      const size_t length = static_cast<size_t>(end - At(position_));
      Line.assign(At(position_), length);
      position_ += length + 1;
      // Eof may refill and move the window, so At is taken only after it.
      if (!lf_only_ && !Eof() && *At(position_) == '\n') ++position_;
      return;
    }
    // Offsets stay valid when Refill moves the bytes, so the next search starts where this one
    // stopped.
    scanned = WindowEnd();
    if (!Refill()) break;
  }
  Line.assign(At(position_), WindowEnd() - position_);
  position_ = WindowEnd();
}

int32_t TTextfile::ReadBlock(char* Buffer, int32_t Count) {
  if (Count <= 0 || Eof()) return 0;
  const auto want = static_cast<size_t>(Count);
  size_t copied = 0;
  while (copied < want) {
    if (position_ == WindowEnd()) {
      // The window holds nothing past Position here, so a long block skips copying through it.
      if (want - copied >= kDirectBlockSize) {
        // Past the window: it starts afresh behind the block.
        const size_t n = input_ended_ ? 0 : input_->Read(Buffer + copied, want - copied);
        input_ended_ = n == 0;
        if (n == 0) break;
        copied += n;
        position_ += n;
        window_start_ = position_;
        window_fill_ = 0;
        keep_from_ = position_;
        continue;
      }
      if (!Refill()) break;
    }
    const size_t n = std::min(want - copied, WindowEnd() - position_);
    std::memcpy(Buffer + copied, At(position_), n);
    copied += n;
    position_ += n;
  }
  keep_from_ = position_;
  return static_cast<int32_t>(copied);
}

std::string LfToCrLf(std::string_view Text) {
  std::string out;
  // One extra byte per LF: "a\nb" grows from 3 to 4 bytes, "a\r\nb".
  out.reserve(Text.size() + static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')));
  // Runs between LFs are copied whole.
  for (size_t from = 0;;) {
    const size_t lf = Text.find('\n', from);
    if (lf == std::string_view::npos) {
      out.append(Text.substr(from));
      return out;
    }
    out.append(Text.substr(from, lf - from)).append("\r\n");
    from = lf + 1;
  }
}

}  // namespace tarnvel
