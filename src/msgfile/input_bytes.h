// One input of the import as the text reader takes it: a file (held under a
// shared lock while it is read) or standard input, unpacked on the fly when
// it is compressed.
//
// Unpacked are data that start with the magic bytes of gzip, bzip2, xz, zstd
// or Unix compress, and an rnews batch whose first line is "#! cunbatch",
// "#! gunbatch" or "#! zunbatch" followed by such data (the line is dropped,
// as a news feed means it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "msgfile/byte_source.h"

namespace tarnvel {

// The name standard input goes by in errors, warnings and a made header.
inline constexpr char kStandardInputName[] = "stdin";

class InputBytes {
 public:
  // EFOpenError::ForPath when the file cannot be opened or locked, or is no
  // regular file; EReadError when its compressed start is damaged.
  static std::unique_ptr<InputBytes> OpenFile(const std::string& path);
  // Standard input, named kStandardInputName.
  static std::unique_ptr<InputBytes> StandardInput();
  // Any source, with nothing known of its size or time (tests).
  static std::unique_ptr<InputBytes> FromSource(std::unique_ptr<ByteSource> raw, std::string name);

  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  // The next unpacked bytes, as ByteSource::Read.
  size_t Read(char* buffer, size_t size) { return unpacked_->Read(buffer, size); }

  const std::string& Name() const { return name_; }
  // Bytes taken from the file or stream so far, before unpacking.
  uint64_t RawBytesRead() const { return counter_->count(); }
  // The file's size before unpacking, when it is a regular file.
  std::optional<uint64_t> RawSize() const { return raw_size_; }
  // The file's last modification, when it is a regular file.
  std::optional<std::time_t> Modified() const { return modified_; }

 private:
  InputBytes(std::unique_ptr<ByteSource> raw, std::string name, const struct stat* status);

  std::string name_;
  CountingSource* counter_;  // inside unpacked_
  std::unique_ptr<ByteSource> unpacked_;
  std::optional<uint64_t> raw_size_;
  std::optional<std::time_t> modified_;
};

}  // namespace tarnvel
