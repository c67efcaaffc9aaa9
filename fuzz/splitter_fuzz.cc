// Fuzz entry for the message-file splitter: the input becomes a file, which
// is cut into messages to its end (unpacked first when it is compressed).
// The first byte chooses the reading: bit 0 sets StrictFromLines, bit 1
// reads the file as plain text. Used by the libFuzzer target and by the
// corpus test of the normal build.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "msgfile/message_file.h"

namespace {

// One scratch file per process, rewritten for every input and removed when
// the process ends.
class ScratchFile {
 public:
  ScratchFile() {
    path_ = (std::filesystem::temp_directory_path() / "tarnvel-fuzz-XXXXXX").string();
    const int fd = mkstemp(path_.data());
    if (fd < 0) std::abort();
    close(fd);
  }
  ~ScratchFile() { unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& ScratchPath() {
  static const ScratchFile file;
  return file.path();
}

void WriteScratch(const uint8_t* data, size_t size) {
  const int fd = open(ScratchPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

bool EndsWithCrLf(const std::string& text) {
  return text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  WriteScratch(data + 1, size - 1);

  using tarnvel::TMessageKind;
  try {
    tarnvel::TMessagefile file(ScratchPath(), 'r');
    file.StrictFromLines = flags & 1;
    if (flags & 2) file.MessageKind = TMessageKind::mkPlainText;
    const TMessageKind kind = file.MessageKind;
    std::string text;
    try {
      while (!file.AtEnd()) {
        // Every call moves forward by at least one line.
        const size_t before = file.Reader().Position();
        file.NextMessage(text);
        if (file.Reader().Position() <= before) std::abort();
        // Messages built from lines end with CR LF; rnews blocks need not.
        if (!text.empty() && kind != TMessageKind::mkRnews && !EndsWithCrLf(text)) std::abort();
        if (kind == TMessageKind::mkPlainText && text.rfind("Message-ID: <", 0) != 0) std::abort();
      }
    } catch (const tarnvel::EConvertError&) {
      // A count that is not a number ends the file, as it ends an import.
      if (kind != TMessageKind::mkRnews) std::abort();
    }
  } catch (const tarnvel::EReadError&) {
    // Damaged compressed data end the file, as they end an import.
  }
  return 0;
}
