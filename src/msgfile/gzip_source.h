// gzip input unpacked with zlib, which checks every member's CRC and length:
// damaged data end in an error rather than in garbled messages.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "msgfile/byte_source.h"

namespace tarnvel {

class GzipSource final : public ByteSource {
 public:
  // `name` names the input in errors: damaged or truncated data raise
  // EReadError with it. Members that follow one another are read as one
  // text, as gzip -d does; bytes after the last member are not looked at.
  GzipSource(std::unique_ptr<ByteSource> compressed, std::string name);
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  size_t Read(char* buffer, size_t size) override;

 private:
  // Reads more compressed bytes behind those not yet used; false at the end.
  bool FillInput();
  bool NextMemberFollows();
  [[noreturn]] void Fail(const char* reason) const;

  std::unique_ptr<ByteSource> compressed_;
  std::string name_;
  std::vector<unsigned char> input_;
  z_stream stream_{};
  bool input_ended_ = false;
  bool ended_ = false;
};

}  // namespace tarnvel
