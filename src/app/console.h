// Standard output as the commands write it: 8-bit bytes, lines ended by
// CR LF, written through at once on a terminal and buffered otherwise. The
// same for standard error, where a command's warnings and progress go.
#pragma once

#include <string>
#include <string_view>

namespace tarnvel {

class Console {
 public:
  // Writes to the file descriptor; buffered unless `write_through`.
  Console(int fd, bool write_through);
  // Collects everything in `capture` (tests), as if written to a terminal
  // of 80 columns when `terminal`.
  explicit Console(std::string* capture, bool terminal = false);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Standard output, write-through when it is a terminal.
  static Console& Standard();
  // Standard error, always write-through.
  static Console& StandardError();

  // True when the bytes go to a terminal.
  bool IsTerminal() const { return terminal_; }
  // The terminal's width; 0 when it is none or does not say.
  int Columns() const;

  void Write(std::string_view bytes);
  // `text` followed by CR LF.
  void WriteLine(std::string_view text = {});
  // Raises EInOutError when the bytes cannot be written.
  void Flush();
  // Write(bytes) and Flush() in one: the bytes go out from where they lie,
  // with whatever waited in the buffer, in one system call.
  void WriteFlushed(std::string_view bytes);

 private:
  void WriteOut(std::string_view first, std::string_view second = {});

  int fd_ = -1;
  bool write_through_ = false;
  bool terminal_ = false;
  std::string* capture_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace tarnvel
