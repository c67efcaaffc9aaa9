// Compressed input unpacked on the fly: gzip, bzip2, xz, zstd and Unix
// compress, told apart by their magic bytes. gzip is decoded by zlib (which
// checks its CRC), the others by libarchive.
#pragma once

#include <cstddef>
#include <exception>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgfile/byte_source.h"

struct archive;

namespace tarnvel {

// The longest magic that StartsWithCompressionMagic looks at.
inline constexpr size_t kCompressionMagicLength = 6;

// True when `head` begins with the magic bytes of one of the five formats.
bool StartsWithCompressionMagic(std::string_view head);

// The unpacked bytes of `compressed`, whose first bytes `head` start with
// one of the magics. `name` names the input in errors: damaged or truncated
// data raise EReadError with it.
std::unique_ptr<ByteSource> Decompressed(std::unique_ptr<ByteSource> compressed, std::string_view head,
                                         std::string name);

// bzip2, xz, zstd and compress data unpacked by libarchive.
class ArchiveSource final : public ByteSource {
 public:
  // Reads the start of `compressed` to learn its format.
  ArchiveSource(std::unique_ptr<ByteSource> compressed, std::string name);


  size_t Read(char* buffer, size_t size) override;

  // The library's read callback: the next block of compressed bytes, its
  // size as the result (0 at the end, -1 after a failure, kept for Read).
  ssize_t SupplyBlock(const void** block);

 private:
  struct ArchiveFree {
    void operator()(archive* a) const;
  };

  [[noreturn]] void Fail();

  std::unique_ptr<ByteSource> compressed_;
  std::string name_;
  std::vector<char> block_;
  std::exception_ptr supply_failure_;
  // The rest of the last unpacked block, not yet handed out.
  const char* unpacked_ = nullptr;
  size_t unpacked_left_ = 0;
  std::unique_ptr<archive, ArchiveFree> archive_;
  bool ended_ = false;
};

}  // namespace tarnvel
