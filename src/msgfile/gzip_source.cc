/*
 * Gzip data from another source is inflated through one z_stream. Read points the output at the
 * caller's buffer. FillInput tops up the input while keeping unused compressed bytes in front. At
 * each member's end, NextMemberFollows decides between resetting inflate for another member and
 * ending the text.
 */
#include "msgfile/gzip_source.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "base/error.h"

namespace tarnvel {
namespace {

constexpr size_t kInputSize = 256 * 1024;
// zlib: 15 window bits, plus 16 for the gzip wrapper only.
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

GzipSource::GzipSource(std::unique_ptr<ByteSource> compressed, std::string name)
    : compressed_(std::move(compressed)), name_(std::move(name)), input_(kInputSize) {
  if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
}

GzipSource::~GzipSource() { inflateEnd(&stream_); }

bool GzipSource::FillInput() {
  if (input_ended_) return false;
  // Unused bytes move to the front, so the new read lands behind them and next_in restarts at the
  // buffer's start.
  if (stream_.avail_in > 0) std::memmove(input_.data(), stream_.next_in, stream_.avail_in);
  const size_t n = compressed_->Read(reinterpret_cast<char*>(input_.data()) + stream_.avail_in,
                                     input_.size() - stream_.avail_in);
  stream_.next_in = input_.data();
  stream_.avail_in += static_cast<uInt>(n);
  input_ended_ = n == 0;
  return n > 0;
}

bool GzipSource::NextMemberFollows() {
  // Loops because one read may return a single byte.
  while (stream_.avail_in < 2 && FillInput()) {
  }
  return stream_.avail_in >= 2 && stream_.next_in[0] == 0x1F && stream_.next_in[1] == 0x8B;
}

size_t GzipSource::Read(char* buffer, size_t size) {
  const auto room = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
  stream_.next_out = reinterpret_cast<Bytef*>(buffer);
  stream_.avail_out = room;
  // Loops only until some output appears. A Read hands out what it has, which may be less than
  // size.
  while (!ended_ && stream_.avail_out == room) {
    // Input that ends before Z_STREAM_END means the member was cut short.
    if (stream_.avail_in == 0 && !FillInput()) Fail("truncated gzip input");
    const int rc = inflate(&stream_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      if (NextMemberFollows()) {
        inflateReset(&stream_);
      } else {
        ended_ = true;
      }
    } else if (rc == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      Fail(stream_.msg != nullptr ? stream_.msg : "damaged gzip data");
    }
  }
  return room - stream_.avail_out;
}

void GzipSource::Fail(const char* reason) const { throw EReadError::ForPath(name_, reason); }

}  // namespace tarnvel
