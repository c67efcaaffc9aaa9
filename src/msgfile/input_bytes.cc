#include "msgfile/input_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "msgfile/decompressor.h"

namespace tarnvel {
namespace {

// The first line of a compressed news batch, with its line end; 0 when
// `head` does not begin with one.
size_t CompressedBatchLineLength(std::string_view head) {
  for (const std::string_view line : {"#! cunbatch", "#! gunbatch", "#! zunbatch"}) {
    if (!head.starts_with(line)) continue;
    const std::string_view end = head.substr(line.size());
    if (end.starts_with("\n")) return line.size() + 1;
    if (end.starts_with("\r\n")) return line.size() + 2;
  }
  return 0;
}

constexpr size_t kLongestBatchLine = 13;

// `raw` unpacked: a compressed start is decoded, then a compressed batch
// behind its first line. Data that only look like either pass unchanged.
std::unique_ptr<ByteSource> Unpacked(std::unique_ptr<ByteSource> raw, const std::string& name) {
  auto file = std::make_unique<PeekableSource>(std::move(raw));
  const std::string head(file->Peek(kCompressionMagicLength));
  std::unique_ptr<ByteSource> plain;
  if (StartsWithCompressionMagic(head)) {
    plain = Decompressed(std::move(file), head, name);
  } else {
    plain = std::move(file);
  }
  auto batch = std::make_unique<PeekableSource>(std::move(plain));
  const size_t line = CompressedBatchLineLength(batch->Peek(kLongestBatchLine));
  if (line == 0) return batch;
  const std::string batch_head(batch->Peek(line + kCompressionMagicLength).substr(line));
  if (!StartsWithCompressionMagic(batch_head)) return batch;
  batch->Skip(line);
  return Decompressed(std::move(batch), batch_head, name);
}

}  // namespace

InputBytes::InputBytes(std::unique_ptr<ByteSource> raw, std::string name, const struct stat* status)
    : name_(std::move(name)) {
  auto counter = std::make_unique<CountingSource>(std::move(raw));
  counter_ = counter.get();
  if (status != nullptr && S_ISREG(status->st_mode)) {
    raw_size_ = static_cast<uint64_t>(status->st_size);
    modified_ = status->st_mtime;
  }
  unpacked_ = Unpacked(std::move(counter), name_);
}

std::unique_ptr<InputBytes> InputBytes::OpenFile(const std::string& path) {
  auto file = std::make_unique<DescriptorSource>(path);
  struct stat status {};
  ::fstat(file->fd(), &status);
  return std::unique_ptr<InputBytes>(new InputBytes(std::move(file), path, &status));
}

std::unique_ptr<InputBytes> InputBytes::StandardInput() {
  auto input = std::make_unique<DescriptorSource>(STDIN_FILENO, kStandardInputName);
  struct stat status {};
  const bool known = ::fstat(STDIN_FILENO, &status) == 0;
  // A file given as standard input may have been read in part already.
  if (known && S_ISREG(status.st_mode)) {
    const off_t offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (offset > 0) status.st_size = status.st_size > offset ? status.st_size - offset : 0;
  }
  return std::unique_ptr<InputBytes>(
      new InputBytes(std::move(input), kStandardInputName, known ? &status : nullptr));
}

std::unique_ptr<InputBytes> InputBytes::FromSource(std::unique_ptr<ByteSource> raw, std::string name) {
  return std::unique_ptr<InputBytes>(new InputBytes(std::move(raw), std::move(name), nullptr));
}

}  // namespace tarnvel
