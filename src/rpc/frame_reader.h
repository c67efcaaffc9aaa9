// Cutting a byte stream into MessagePack frames (one call or answer each)
// without trusting the sender: the size of every frame is measured from its
// headers as they arrive, so a frame over the limit is known before its bytes
// are held, and its bytes are then passed over as they come. Only the
// structure is read here (headers, lengths, nesting); rpc/wire.h decodes the
// frames that fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// What can be told of a frame that was passed over for its size: enough to
// answer a request and to log what it was.
struct OversizedFrame {
  size_t size = 0;                  // its size in bytes, as its headers declare
  std::optional<int64_t> kind;      // the first item: 0 request, 2 notification
  std::optional<uint32_t> msgid;    // the second item of a request
  std::optional<std::string> method;
  // The first bytes (up to kOversizedHead) of the first argument, when that
  // is a text: the header of an article that was too large, for the log.
  std::string first_argument_head;
};

class FrameReader {
 public:
  static constexpr size_t kOversizedHead = 64 * 1024;

  enum class Result {
    kNeedMore,   // no complete frame yet
    kFrame,      // `frame` holds one whole frame
    kOversized,  // a frame over the limit was passed over; `oversized` tells of it
    kMalformed,  // bytes that are no MessagePack, or nesting beyond the limits
  };

  explicit FrameReader(size_t max_frame);

  // Room for at least `size` more received bytes, and how many fit there.
  char* Reserve(size_t size);
  char* Buffer() { return buffer_.data() + end_; }
  size_t Capacity() const { return buffer_.size() - end_; }
  void Received(size_t size);

  // The next frame. A frame view stays valid until the next Reserve. After
  // kMalformed the stream cannot be read on.
  Result Next(std::string_view& frame, OversizedFrame& oversized);

  // Bytes received and not yet given out (or passed over).
  size_t Buffered() const { return end_ - start_; }
  size_t max_frame() const { return max_frame_; }

 private:
  // One open container: how many items it still holds.
  struct Level {
    uint32_t left;
    uint32_t index = 0;  // of the next item
  };
  enum class Step { kDone, kNeedMore, kMalformed };

  // Where a noted item's payload lies, from the frame's start.
  struct Span {
    size_t offset;
    size_t size;
  };

  Step ScanItems();
  static Step ScanHeader(const unsigned char* p, size_t available, size_t& header,
                         uint64_t& payload, uint32_t& items, bool& is_text);
  bool Note(const unsigned char* p, size_t header, uint64_t payload, bool is_text);
  bool FinishItem();
  void StartSkipping(size_t at);
  void ResetFrame();

  size_t max_frame_;
  std::vector<char> buffer_;
  size_t start_ = 0;  // where the current frame starts
  size_t end_ = 0;    // where received bytes end

  // The current frame: how far its items are read (from start_), its
  // declared size so far, and the containers it is inside.
  size_t scan_ = 0;
  uint64_t declared_ = 0;
  std::vector<Level> levels_;
  bool frame_done_ = false;
  std::optional<Span> method_at_;
  std::optional<Span> first_argument_at_;

  // Passing over an oversized frame: its bytes are dropped as they come,
  // the structure is still followed to find where it ends.
  bool skipping_ = false;
  uint64_t skip_payload_ = 0;   // payload bytes of the current item still to drop
  bool capturing_head_ = false; // the payload being dropped is the first argument's text
  OversizedFrame oversized_;
};

}  // namespace tarnvel
