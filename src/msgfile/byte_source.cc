/*
 * Three byte sources are built here: a descriptor reader, a counting wrapper, and a peek buffer.
 * The peek buffer keeps bytes read ahead in pending_ and hands them out before asking its inner
 * source again.
 */
#include "msgfile/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/error.h"

namespace tarnvel {

// file_ is declared before fd_, so the file is open before its descriptor is copied.
DescriptorSource::DescriptorSource(const std::string& path)
    : file_(std::make_unique<SharedReadFile>(path, true)), fd_(file_->fd()), name_(path) {}

DescriptorSource::DescriptorSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

size_t DescriptorSource::Read(char* buffer, size_t size) {
  const ssize_t n = ReadSome(fd_, buffer, size);
  if (n < 0) throw EReadError::ForPath(name_, std::strerror(errno));
  return static_cast<size_t>(n);
}

size_t CountingSource::Read(char* buffer, size_t size) {
  const size_t n = inner_->Read(buffer, size);
  count_ += n;
  return n;
}

std::string_view PeekableSource::Peek(size_t count) {
  while (pending_.size() < count && !ended_) {
    const size_t had = pending_.size();
    pending_.resize(count);
    const size_t n = inner_->Read(pending_.data() + had, count - had);
    pending_.resize(had + n);
    // A zero-byte read marks the end. After that, Peek returns fewer bytes than asked and the
    // inner source is never read again.
    ended_ = n == 0;
  }
  return std::string_view(pending_).substr(0, count);
}

void PeekableSource::Skip(size_t count) { pending_.erase(0, std::min(count, pending_.size())); }

size_t PeekableSource::Read(char* buffer, size_t size) {
  if (pending_.empty()) return ended_ ? 0 : inner_->Read(buffer, size);
  const size_t n = std::min(size, pending_.size());
  std::memcpy(buffer, pending_.data(), n);
  pending_.erase(0, n);
  return n;
}

}  // namespace tarnvel
