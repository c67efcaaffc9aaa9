#include "rpc/frame_reader.h"

#include <algorithm>
#include <cstring>

namespace tarnvel {
namespace {

// Limits on the structure, as no call or answer comes near them: a frame
// is an array of 4 items, a call has a few dozen arguments at most.
constexpr size_t kMaxDepth = 8;
constexpr uint32_t kMaxArrayItems = 1024;
constexpr uint32_t kMaxMapPairs = 64;
// The longest method name kept from an oversized frame.
constexpr uint64_t kMaxMethodName = 256;

uint64_t BigEndian(const unsigned char* p, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

FrameReader::FrameReader(size_t max_frame) : max_frame_(max_frame), buffer_(64 * 1024) {}

char* FrameReader::Reserve(size_t size) {
  if (buffer_.size() - end_ < size) {
    // Move what is kept to the front first: most of the time that frees
    // enough room without growing.
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (buffer_.size() - end_ < size) buffer_.resize(std::max(end_ + size, buffer_.size() * 2));
  }
  return buffer_.data() + end_;
}

void FrameReader::Received(size_t size) { end_ += size; }

void FrameReader::ResetFrame() {
  scan_ = 0;
  declared_ = 0;
  levels_.clear();
  skipping_ = false;
  skip_payload_ = 0;
  capturing_head_ = false;
  frame_done_ = false;
  method_at_.reset();
  first_argument_at_.reset();
}

FrameReader::Result FrameReader::Next(std::string_view& frame, OversizedFrame& oversized) {
  const Step step = ScanItems();
  if (step == Step::kMalformed) return Result::kMalformed;
  if (step == Step::kNeedMore) return Result::kNeedMore;
  if (skipping_) {
    oversized = std::move(oversized_);
    oversized.size = declared_;
    oversized_ = OversizedFrame();
    ResetFrame();
    return Result::kOversized;
  }
  if (end_ - start_ < scan_) return Result::kNeedMore;  // the last payload is still coming
  frame = std::string_view(buffer_.data() + start_, scan_);
  start_ += scan_;
  ResetFrame();
  return Result::kFrame;
}

// Reads item headers from where the frame's scan stands; kDone once the
// frame's top-level item is complete.
FrameReader::Step FrameReader::ScanItems() {
  for (;;) {
    if (skipping_ && skip_payload_ > 0) {
      const uint64_t n = std::min<uint64_t>(end_ - start_, skip_payload_);
      if (capturing_head_) {
        std::string& head = oversized_.first_argument_head;
        const size_t keep = std::min<size_t>(n, kOversizedHead - head.size());
        head.append(buffer_.data() + start_, keep);
      }
      start_ += n;
      skip_payload_ -= n;
      if (skip_payload_ > 0) return Step::kNeedMore;
      capturing_head_ = false;
      if (FinishItem()) return Step::kDone;
      continue;
    }
    if (frame_done_) return Step::kDone;

    const size_t at = skipping_ ? start_ : start_ + scan_;
    if (at >= end_) return Step::kNeedMore;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + at);
    size_t header = 0;
    uint64_t payload = 0;
    uint32_t items = 0;
    bool is_text = false;
    const Step step = ScanHeader(p, end_ - at, header, payload, items, is_text);
    if (step != Step::kDone) return step;
    if (items > 0 && levels_.size() >= kMaxDepth) return Step::kMalformed;

    const bool first_argument = Note(p, header, payload, is_text);
    declared_ += header + payload;
    if (!skipping_ && declared_ > max_frame_) StartSkipping(at - start_);

    if (skipping_) {
      start_ = at + header;
      skip_payload_ = payload;
      capturing_head_ = first_argument && is_text;
    } else {
      scan_ += header + payload;
    }
    if (items > 0) {
      levels_.push_back(Level{items});
    } else if (!skipping_ || skip_payload_ == 0) {
      if (FinishItem()) return Step::kDone;
    }
  }
}

// Counts one finished item against the containers it closes; true when the
// frame's top-level item is complete.
bool FrameReader::FinishItem() {
  while (!levels_.empty()) {
    Level& level = levels_.back();
    ++level.index;
    if (--level.left > 0) return false;
    levels_.pop_back();
  }
  frame_done_ = true;
  return true;
}

FrameReader::Step FrameReader::ScanHeader(const unsigned char* p, size_t available,
                                          size_t& header, uint64_t& payload, uint32_t& items,
                                          bool& is_text) {
  const unsigned char type = p[0];
  // Bytes of a length or count field that follows the type byte, and what
  // the item is.
  size_t field = 0;
  enum { kScalar, kText, kBinary, kExt, kArray, kMap } kind = kScalar;
  size_t fixed = 0;  // payload of a scalar of fixed size
  if (type <= 0x7f || type >= 0xe0 || type == 0xc0 || type == 0xc2 || type == 0xc3) {
    kind = kScalar;
  } else if (type >= 0x80 && type <= 0x8f) {
    kind = kMap;
  } else if (type >= 0x90 && type <= 0x9f) {
    kind = kArray;
  } else if (type >= 0xa0 && type <= 0xbf) {
    kind = kText;
  } else {
    switch (type) {
      case 0xc4: kind = kBinary; field = 1; break;
      case 0xc5: kind = kBinary; field = 2; break;
      case 0xc6: kind = kBinary; field = 4; break;
      case 0xc7: kind = kExt; field = 1; break;
      case 0xc8: kind = kExt; field = 2; break;
      case 0xc9: kind = kExt; field = 4; break;
      case 0xca: fixed = 4; break;
      case 0xcb: fixed = 8; break;
      case 0xcc: case 0xd0: fixed = 1; break;
      case 0xcd: case 0xd1: fixed = 2; break;
      case 0xce: case 0xd2: fixed = 4; break;
      case 0xcf: case 0xd3: fixed = 8; break;
      case 0xd4: fixed = 2; break;
      case 0xd5: fixed = 3; break;
      case 0xd6: fixed = 5; break;
      case 0xd7: fixed = 9; break;
      case 0xd8: fixed = 17; break;
      case 0xd9: kind = kText; field = 1; break;
      case 0xda: kind = kText; field = 2; break;
      case 0xdb: kind = kText; field = 4; break;
      case 0xdc: kind = kArray; field = 2; break;
      case 0xdd: kind = kArray; field = 4; break;
      case 0xde: kind = kMap; field = 2; break;
      case 0xdf: kind = kMap; field = 4; break;
      default: return Step::kMalformed;  // 0xc1 is never used
    }
  }
  // An ext carries one type byte after its length.
  header = 1 + field + (kind == kExt ? 1 : 0);
  if (kind == kScalar) {
    // Scalars are read whole as their header, so that Note can see them.
    header += fixed;
    if (available < header) return Step::kNeedMore;
    payload = 0;
    return Step::kDone;
  }
  if (available < header) return Step::kNeedMore;
  uint64_t length = field > 0 ? BigEndian(p + 1, field) : (kind == kText ? type & 0x1f : type & 0x0f);
  is_text = kind == kText || kind == kBinary;
  if (kind == kArray || kind == kMap) {
    if (kind == kMap) {
      if (length > kMaxMapPairs) return Step::kMalformed;
      length *= 2;
    } else if (length > kMaxArrayItems) {
      return Step::kMalformed;
    }
    // An empty container (no items) is a finished item of its own.
    items = static_cast<uint32_t>(length);
    payload = 0;
    return Step::kDone;
  }
  payload = length;
  return Step::kDone;
}

// Remembers what an oversized frame's answer and log need: the kind,
// msgid and method of a call, and where its first argument lies.
bool FrameReader::Note(const unsigned char* p, size_t header, uint64_t payload, bool is_text) {
  const size_t depth = levels_.size();
  if (depth == 0) return false;
  const uint32_t index = levels_.front().index;
  if (depth == 1) {
    std::optional<int64_t> integer;
    const unsigned char type = p[0];
    if (type <= 0x7f) integer = type;
    else if (type >= 0xe0) integer = static_cast<int8_t>(type);
    else if (type >= 0xcc && type <= 0xcf) integer = static_cast<int64_t>(BigEndian(p + 1, header - 1));
    if (index == 0) oversized_.kind = integer;
    if (index == 1 && oversized_.kind == 0 && integer && *integer >= 0 && *integer <= UINT32_MAX)
      oversized_.msgid = static_cast<uint32_t>(*integer);
    const uint32_t method_index = oversized_.kind == 2 ? 1 : 2;
    if (index == method_index && is_text && payload <= kMaxMethodName)
      method_at_ = Span{scan_ + header, static_cast<size_t>(payload)};
    return false;
  }
  const uint32_t params_index = oversized_.kind == 2 ? 2 : 3;
  const bool first = depth == 2 && index == params_index && levels_.back().index == 0;
  if (first && is_text) first_argument_at_ = Span{scan_ + header, static_cast<size_t>(payload)};
  return first;
}

// From here on the frame's bytes are dropped as they come. What was noted
// of it and lies in the buffer is kept first. `at` is the current header's
// offset in the frame.
void FrameReader::StartSkipping(size_t at) {
  skipping_ = true;
  if (method_at_ && method_at_->offset + method_at_->size <= at)
    oversized_.method = std::string(buffer_.data() + start_ + method_at_->offset, method_at_->size);
  if (first_argument_at_ && first_argument_at_->offset < at) {
    const size_t size = std::min({first_argument_at_->size, kOversizedHead,
                                  at - first_argument_at_->offset});
    oversized_.first_argument_head.assign(buffer_.data() + start_ + first_argument_at_->offset, size);
  }
}

}  // namespace tarnvel
