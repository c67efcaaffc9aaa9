#include "msgfile/decompressor.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/error.h"
#include "msgfile/gzip_source.h"

namespace tarnvel {
namespace {

constexpr size_t kBlockSize = 256 * 1024;

la_ssize_t Supply(archive*, void* self, const void** block) {
  return static_cast<ArchiveSource*>(self)->SupplyBlock(block);
}

bool IsDigit1To9(char c) { return c >= '1' && c <= '9'; }

constexpr std::string_view kGzipMagic("\x1F\x8B", 2);

}  // namespace

bool StartsWithCompressionMagic(std::string_view head) {
  static constexpr std::string_view kMagics[] = {
      kGzipMagic,
      std::string_view("\x1F\x9D", 2),              // compress
      std::string_view("\xFD" "7zXZ\0", 6),         // xz
      std::string_view("\x28\xB5\x2F\xFD", 4),      // zstd
  };
  for (const std::string_view magic : kMagics) {
    if (head.starts_with(magic)) return true;
  }
  // bzip2: "BZh" and the block size digit.
  return head.size() >= 4 && head.starts_with("BZh") && IsDigit1To9(head[3]);
}

std::unique_ptr<ByteSource> Decompressed(std::unique_ptr<ByteSource> compressed, std::string_view head,
                                         std::string name) {
  // libarchive does not check a gzip member's CRC: damage would pass as
  // garbled text.
  if (head.starts_with(kGzipMagic)) return std::make_unique<GzipSource>(std::move(compressed), std::move(name));
  return std::make_unique<ArchiveSource>(std::move(compressed), std::move(name));
}

ArchiveSource::ArchiveSource(std::unique_ptr<ByteSource> compressed, std::string name)
    : compressed_(std::move(compressed)), name_(std::move(name)), block_(kBlockSize) {
  archive_.reset(archive_read_new());
  if (!archive_) throw std::bad_alloc();
  archive* a = archive_.get();
  // Only these four decoders and the plain "raw" reading of what they
  // unpack: no archive formats, and no filter that would start an outside
  // program.
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_compress(a);
  archive_read_support_format_raw(a);
  archive_read_support_format_empty(a);
  if (archive_read_open(a, this, nullptr, Supply, nullptr) != ARCHIVE_OK) Fail();
  archive_entry* entry = nullptr;
  const int rc = archive_read_next_header(a, &entry);
  if (rc == ARCHIVE_EOF) {
    ended_ = true;  // it unpacks to nothing
  } else if (rc != ARCHIVE_OK) {
    Fail();
  }
}

void ArchiveSource::ArchiveFree::operator()(archive* a) const { archive_read_free(a); }

size_t ArchiveSource::Read(char* buffer, size_t size) {
  // Block by block: every byte before damaged data is handed out before the
  // damage is reported (a copying read would drop the bytes of its last
  // pieces together with the error).
  while (unpacked_left_ == 0) {
    if (ended_) return 0;
    const void* block = nullptr;
    size_t block_size = 0;
    la_int64_t offset = 0;
    const int rc = archive_read_data_block(archive_.get(), &block, &block_size, &offset);
    if (rc == ARCHIVE_EOF) {
      ended_ = true;
    } else if (rc == ARCHIVE_OK) {
      unpacked_ = static_cast<const char*>(block);
      unpacked_left_ = block_size;
    } else if (rc != ARCHIVE_RETRY) {
      Fail();
    }
  }
  const size_t n = std::min(size, unpacked_left_);
  std::memcpy(buffer, unpacked_, n);
  unpacked_ += n;
  unpacked_left_ -= n;
  return n;
}

ssize_t ArchiveSource::SupplyBlock(const void** block) {
  try {
    *block = block_.data();
    return static_cast<ssize_t>(compressed_->Read(block_.data(), block_.size()));
  } catch (...) {
    // Nothing may pass through the library's C frames.
    supply_failure_ = std::current_exception();
    archive_set_error(archive_.get(), EIO, "read failed");
    return -1;
  }
}

void ArchiveSource::Fail() {
  if (supply_failure_) std::rethrow_exception(supply_failure_);
  const char* reason = archive_error_string(archive_.get());
  throw EReadError::ForPath(name_, reason != nullptr ? reason : "damaged compressed data");
}

}  // namespace tarnvel
