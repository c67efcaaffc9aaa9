// Bytes read in pieces, as the text reader takes them: from a descriptor,
// through a counter, a look at the first bytes, or a decompressor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sys/file_reader.h"

namespace tarnvel {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes (size > 0) into `buffer`; 0 only once the data has
  // ended. A failure raises EReadError.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

// Reads a descriptor: a file it holds open under a shared lock, or one it
// borrows (standard input).
class DescriptorSource final : public ByteSource {
 public:
  // Opens `path`: EFOpenError when it cannot be opened or locked, or is no
  // regular file.
  explicit DescriptorSource(const std::string& path);
  // Reads `fd`, which stays open; `name` is for error messages.
  DescriptorSource(int fd, std::string name);

  size_t Read(char* buffer, size_t size) override;
  int fd() const { return fd_; }

 private:
  std::unique_ptr<SharedReadFile> file_;
  int fd_;
  std::string name_;
};

// Counts the bytes another source hands out.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}
  size_t Read(char* buffer, size_t size) override;
  uint64_t count() const { return count_; }

 private:
  std::unique_ptr<ByteSource> inner_;
  uint64_t count_ = 0;
};

// Lets the first bytes of another source be looked at before they are read.
class PeekableSource final : public ByteSource {
 public:
  explicit PeekableSource(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}

  // The next `count` bytes without taking them; fewer only at the end.
  std::string_view Peek(size_t count);
  // Takes `count` bytes that Peek has shown.
  void Skip(size_t count);
  size_t Read(char* buffer, size_t size) override;

 private:
  std::unique_ptr<ByteSource> inner_;
  std::string pending_;  // peeked and not yet taken
  bool ended_ = false;
};

}  // namespace tarnvel
