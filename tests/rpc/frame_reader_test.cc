/*
 * Drives FrameReader the way a caller does: Reserve space, copy bytes into it, commit them with
 * Received, then call Next until it asks for more. The same byte stream is split into pieces of
 * several sizes to show that frame boundaries do not depend on the split. A frame over the
 * reader's limit must be reported as an OversizedFrame and passed over without being held in full,
 * and bytes that no call frame could be must be reported as malformed.
 */
#include "rpc/frame_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rpc/wire.h"

namespace tarnvel {
namespace {

// Copies the packed bytes into a string so frames can be compared and joined.
std::string Bytes(const msgpack::sbuffer& buffer) { return std::string(buffer.data(), buffer.size()); }

// The bytes of one request, packed by the wire code's PackRequest.
std::string RequestBytes(uint32_t msgid, std::string_view method, std::vector<Variant> args) {
  msgpack::sbuffer out;
  PackRequest(out, msgid, method, args);
  return Bytes(out);
}

// Feeds `bytes` in pieces of `piece` bytes and collects what comes out.
struct Fed {
  std::vector<std::string> frames;
  std::vector<OversizedFrame> oversized;
  bool malformed = false;
  // The largest Buffered() seen after any piece, used to bound how much the reader keeps.
  size_t most_buffered = 0;
};

// Drains every complete frame after each piece and stops feeding for good on the first malformed
// result.
Fed Feed(FrameReader& reader, std::string_view bytes, size_t piece) {
  Fed fed;
  while (!bytes.empty() && !fed.malformed) {
    const size_t n = std::min(piece, bytes.size());
    // Bytes are written into the space Reserve returns and only count once Received is called.
    std::memcpy(reader.Reserve(n), bytes.data(), n);
    reader.Received(n);
    bytes.remove_prefix(n);
    fed.most_buffered = std::max(fed.most_buffered, reader.Buffered());
    for (;;) {
      std::string_view frame;
      OversizedFrame big;
      const FrameReader::Result result = reader.Next(frame, big);
      if (result == FrameReader::Result::kNeedMore) break;
      if (result == FrameReader::Result::kMalformed) {
        fed.malformed = true;
        break;
      }
      // Copied into an owned string, so the collected frames do not depend on the reader's buffer.
      if (result == FrameReader::Result::kFrame) fed.frames.emplace_back(frame);
      if (result == FrameReader::Result::kOversized) fed.oversized.push_back(std::move(big));
    }
  }
  return fed;
}

TEST(FrameReader, CutsFramesWhereverTheBytesAreSplit) {
  msgpack::sbuffer answer;
  // Mask 0b11 marks both arguments as changed.
  PackChangedResult(answer, 3, Variant(true), {Variant("x"), Variant(int32_t{-5})}, 0b11);
  msgpack::sbuffer notification;
  PackNotification(notification, "ControlHaltOnError", {Variant(true)});
  msgpack::sbuffer odd;  // every kind of item a frame may hold
  msgpack::packer<msgpack::sbuffer> packer(odd);
  // Nine items: two 64-bit integers, a double, a 300-byte string, bin, a one-pair map, nil, ext
  // and a bool.
  packer.pack_array(9);
  packer.pack(uint64_t{1} << 40);
  packer.pack(int64_t{-1} << 40);
  packer.pack(2.5);
  packer.pack(std::string(300, 's'));
  packer.pack_bin(3);
  packer.pack_bin_body("bin", 3);
  packer.pack_map(1);
  packer.pack(1);
  packer.pack_array(0);
  packer.pack_nil();
  packer.pack_ext(2, 7);
  packer.pack_ext_body("ab", 2);
  packer.pack(true);
  // The last frame is a single byte, a bare integer, so even a one-byte frame must be cut out.
  const std::vector<std::string> frames = {
      RequestBytes(1, "NewsArtText", {Variant(int32_t{1}), Variant(int32_t{2})}),
      Bytes(answer), Bytes(notification), Bytes(odd), std::string("\x2a", 1)};
  std::string stream;
  for (const std::string& frame : frames) stream += frame;
  // Pieces of 1, 2 and 7 bytes, and the whole stream at once.
  for (const size_t piece : {size_t{1}, size_t{2}, size_t{7}, stream.size()}) {
    FrameReader reader(1 << 20);
    const Fed fed = Feed(reader, stream, piece);
    EXPECT_FALSE(fed.malformed) << piece;
    EXPECT_EQ(fed.frames, frames) << piece;
    // Nothing may remain buffered once the last frame is out.
    EXPECT_EQ(reader.Buffered(), 0u) << piece;
  }
}

TEST(FrameReader, AFrameOverTheLimitIsPassedOverAndToldOf) {
  const std::string article = "Message-ID: <big@x>\r\n\r\n" + std::string(300000, 'b');
  // Over 300000 bytes against a limit of 100000.
  const std::string big = RequestBytes(9, "NewsImport", {article, "g", false, false});
  const std::string next = RequestBytes(10, "NewsGrpCount", {});
  for (const size_t piece : {size_t{1000}, size_t{65536}, big.size() + next.size()}) {
    FrameReader reader(100000);
    const Fed fed = Feed(reader, big + next, piece);
    ASSERT_EQ(fed.oversized.size(), 1u) << piece;
    const OversizedFrame& told = fed.oversized.front();
    EXPECT_EQ(told.size, big.size());
    EXPECT_EQ(told.kind, 0);
    EXPECT_EQ(told.msgid, 9u);
    EXPECT_EQ(told.method, "NewsImport");
    // Only the first kOversizedHead bytes of the first argument are kept.
    EXPECT_EQ(told.first_argument_head, article.substr(0, FrameReader::kOversizedHead));
    // The request after the oversized one still arrives intact.
    EXPECT_EQ(fed.frames, std::vector<std::string>{next}) << piece;
    // What is passed over is not held: at most what fits and a piece.
    EXPECT_LE(fed.most_buffered, 100000 + piece) << piece;
  }
}

TEST(FrameReader, TheWholeFrameCountsNotEachPiece) {
  // Three texts, each under the limit, together over it.
  const std::string piece(40000, 'p');
  // About 120000 bytes in total, against a limit of 100000.
  const std::string frame = RequestBytes(4, "NewsImport", {piece, piece, piece, false});
  FrameReader reader(100000);
  const Fed fed = Feed(reader, frame, 4096);
  ASSERT_EQ(fed.oversized.size(), 1u);
  EXPECT_EQ(fed.oversized.front().size, frame.size());
  // The head is the whole 40000-byte argument, so a first argument no longer than kOversizedHead
  // comes back in full.
  EXPECT_EQ(fed.oversized.front().first_argument_head, piece);
  EXPECT_TRUE(fed.frames.empty());
}

TEST(FrameReader, BytesThatAreNoFrameAreMalformed) {
  const std::string nested = std::string(9, '\x91') + std::string(1, '\x01');
  const std::string cases[] = {
      std::string("\xc1", 1),                        // never used
      nested,                                        // nested deeper than any call
      std::string("\xdc\x04\x01", 3),                // an array of 1025 items
      std::string("\xde\x00\x41", 3),                // a map of 65 pairs
  };
  for (const std::string& bytes : cases) {
    FrameReader reader(1 << 20);
    // Fed one byte at a time; each case must be reported as malformed.
    EXPECT_TRUE(Feed(reader, bytes, 1).malformed) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace tarnvel
