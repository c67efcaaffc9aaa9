/*
 * Encodes outgoing article text and decodes incoming blocks. AppendDotStuffed writes text line by
 * line with CR LF and doubled leading dots, and WholeLinesPrefix picks where to cut outgoing text
 * so each piece ends on a line end. BlockReceiver is a state machine whose state survives between
 * calls to Take, so a block may arrive split anywhere, even inside the terminating line; Keep
 * stores the bytes and enforces the size cap.
 */
#include "server/nntp/wire_text.h"

#include <cstring>

namespace tarnvel {

// For example "a\n.b" becomes "a\r\n..b\r\n"; a text ending in LF gets no extra empty line, and an
// empty text appends nothing. A CR is dropped only when an LF follows it.
void AppendDotStuffed(std::string& out, std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const size_t lf = found ? static_cast<size_t>(static_cast<const char*>(found) - text.data())
                            : text.size();
    std::string_view line = text.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r' && found) line.remove_suffix(1);
    if (!line.empty() && line.front() == '.') out += '.';
    out.append(line);
    out += "\r\n";
    pos = lf + 1;
  }
}

// For example "ab\ncd\nef" with size 4 gives 3, the end of "ab\n"; "abc\nd" with size 1 has no LF
// in range, so the whole first line is kept and the result is 4.
size_t WholeLinesPrefix(std::string_view text, size_t size) {
  if (text.size() <= size) return text.size();
  const size_t last_lf = text.rfind('\n', size - 1);
  if (last_lf != std::string_view::npos) return last_lf + 1;
  const size_t first_lf = text.find('\n', size);
  return first_lf == std::string_view::npos ? text.size() : first_lf + 1;
}

// Once the cap is passed, the kept text is freed and later bytes are ignored, while Take still
// reads on to the end of the block.
void BlockReceiver::Keep(std::string_view bytes) {
  if (too_large_) return;
  if (text_.size() + bytes.size() > max_size_) {
    too_large_ = true;
    text_.clear();
    text_.shrink_to_fit();
    return;
  }
  text_.append(bytes);
}

// Each state looks at one byte. A leading dot followed by CR LF or LF ends the block; a leading
// dot followed by anything else is dropped. A dot and CR not followed by LF keeps the CR. For
// example "..x\r\n.\r\n" keeps ".x\r\n" and returns 8.
size_t BlockReceiver::Take(std::string_view data) {
  size_t pos = 0;
  while (pos < data.size() && state_ != State::kDone) {
    const char c = data[pos];
    switch (state_) {
      case State::kLineStart:
        if (c == '.') {
          state_ = State::kDot;
          ++pos;
          continue;
        }
        state_ = State::kInLine;
        continue;
      case State::kDot:
        if (c == '\r') {
          state_ = State::kDotCr;
        } else if (c == '\n') {
          state_ = State::kDone;
        } else {
          // A dot that starts a line is dropped; what follows is the line.
          state_ = State::kInLine;
          continue;
        }
        ++pos;
        continue;
      case State::kDotCr:
        if (c == '\n') {
          state_ = State::kDone;
          ++pos;
          continue;
        }
        Keep("\r");
        state_ = State::kInLine;
        continue;
      case State::kInLine: {
        // The rest of the line in one piece.
        const void* found = std::memchr(data.data() + pos, '\n', data.size() - pos);
        const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) -
                                                       data.data()) + 1
                                 : data.size();
        Keep(data.substr(pos, end - pos));
        pos = end;
        if (found) state_ = State::kLineStart;
        continue;
      }
      case State::kDone:
        break;
    }
  }
  return pos;
}

}  // namespace tarnvel
