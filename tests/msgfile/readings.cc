/*
 * Builds the list of readings that the text and message tests loop over. Each entry turns the same
 * test bytes into an InputBytes: written to a file, fed one byte per read, pushed through a pipe
 * by a writer thread, compressed by one tool, or compressed behind a news batch line. The byte and
 * pipe sources are passed to InputBytes::FromSource. The other entries write a file named "input"
 * in the test's TempDir and open it with InputBytes::OpenFile, so each call overwrites the file
 * from the last one.
 */
#include "msgfile/readings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "support/compressors.h"
#include "sys/unique_fd.h"

namespace tarnvel::testing {
namespace {

// Hands out one byte per read, so every line and block crosses the
// reader's refills.
class OneByteSource final : public ByteSource {
 public:
  explicit OneByteSource(std::string_view bytes) : bytes_(bytes) {}
  size_t Read(char* buffer, size_t size) override {
    // A read into a buffer of size zero returns 0, the same as at the end of the bytes.
    if (at_ == bytes_.size() || size == 0) return 0;
    *buffer = bytes_[at_++];
    return 1;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// The read end of a pipe that a thread fills, in pieces of a few bytes at
// first. Whatever the reader leaves is drained, so the writer always ends.
class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(std::string_view bytes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe failed";
    read_end_.Reset(fds[0]);
    writer_ = std::thread([write_end = UniqueFd(fds[1]), bytes = std::string(bytes)] {
      for (size_t at = 0; at < bytes.size();) {
        // The first 4096 bytes go in pieces of 7 bytes, so short lines arrive split across many
        // reads. After that, pieces of 64 KiB keep large inputs quick.
        const size_t piece = at < 4096 ? 7 : 65536;
        const ssize_t n = ::write(write_end.get(), bytes.data() + at, std::min(piece, bytes.size() - at));
        // If a write fails, for example after the read end is closed, the thread stops early. This
        // keeps join from hanging.
        if (n <= 0) return;
        at += static_cast<size_t>(n);
      }
    });
    source_ = std::make_unique<DescriptorSource>(read_end_.get(), "pipe");
  }
  ~PipeSource() override {
    // The reader is drained until the writer's end is closed, so a writer blocked on a full pipe
    // can finish before join. Without this, a test that stops reading early would hang here.
    char buffer[4096];
    while (::read(read_end_.get(), buffer, sizeof buffer) > 0) {
    }
    writer_.join();
  }
  size_t Read(char* buffer, size_t size) override { return source_->Read(buffer, size); }

 private:
  UniqueFd read_end_;
  std::thread writer_;
  std::unique_ptr<DescriptorSource> source_;
};

std::unique_ptr<InputBytes> OpenWritten(const TempDir& dir, std::string_view bytes) {
  return InputBytes::OpenFile(dir.Write("input", bytes));
}

template <const char* kTool>
std::unique_ptr<InputBytes> OpenCompressed(const TempDir& dir, std::string_view bytes) {
  return InputBytes::OpenFile(dir.Write("input", Compressed(dir, bytes, CompressorNamed(kTool))));
}

template <const char* kTool, const char* kBatchLine>
std::unique_ptr<InputBytes> OpenBatch(const TempDir& dir, std::string_view bytes) {
  // The batch line comes before the compressed bytes, uncompressed. kGunbatch ends in CR LF, so
  // that line end is covered as well.
  const std::string packed = std::string(kBatchLine) + Compressed(dir, bytes, CompressorNamed(kTool));
  return InputBytes::OpenFile(dir.Write("input", packed));
}

constexpr char kGzip[] = "gzip";
constexpr char kBzip2[] = "bzip2";
constexpr char kXz[] = "xz";
constexpr char kZstd[] = "zstd";
constexpr char kCompress[] = "compress";
constexpr char kCunbatch[] = "#! cunbatch\n";
constexpr char kGunbatch[] = "#! gunbatch\r\n";
constexpr char kZunbatch[] = "#! zunbatch\n";

}  // namespace

// The order of this list matters: textfile_test picks entries 0, 2 and 3, meaning file, pipe and
// gzip, by position.
const std::vector<Reading>& AllReadings() {
  static const std::vector<Reading> readings = {
      {"file", OpenWritten},
      {"one byte at a time",
       [](const TempDir&, std::string_view bytes) {
         return InputBytes::FromSource(std::make_unique<OneByteSource>(bytes), "bytes");
       }},
      {"pipe",
       [](const TempDir&, std::string_view bytes) {
         return InputBytes::FromSource(std::make_unique<PipeSource>(bytes), "pipe");
       }},
      {"gzip", OpenCompressed<kGzip>},
      {"bzip2", OpenCompressed<kBzip2>},
      {"xz", OpenCompressed<kXz>},
      {"zstd", OpenCompressed<kZstd>},
      {"compress", OpenCompressed<kCompress>},
      {"cunbatch", OpenBatch<kCompress, kCunbatch>},
      {"gunbatch with CR LF", OpenBatch<kGzip, kGunbatch>},
      {"zunbatch", OpenBatch<kGzip, kZunbatch>},
  };
  return readings;
}

}  // namespace tarnvel::testing
