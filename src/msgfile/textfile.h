// TTextfile hands out a file line by line or as blocks of bytes from a
// position the caller may read and set. The byte that ends a line is decided
// once, from the first CR or LF in the file.
//
// The file is not held in memory: its bytes pass through a window that keeps
// what the caller may still go back to and grows only for a line longer than
// itself. Position may be set back as far as the start of the last line that
// ReadLine returned, or the end of the last ReadBlock; before the first read
// the whole start of the file is kept, so the kind of a file can be decided
// from its first lines (Lookahead) and reading still begin at 0. Reading
// waits for no more input than it needs, so a slow pipe is read as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgfile/input_bytes.h"

namespace tarnvel {

class TTextfile final {
 public:
  // Opens FileName (InputBytes::OpenFile: EFOpenError when it cannot be
  // read). Every Mode reads: the class has no write operation, so the
  // appending and creating modes are not offered; Mode is only kept.
  TTextfile(const std::string& FileName, char Mode);
  // Reads `Input`, an opened file or standard input.
  TTextfile(std::unique_ptr<InputBytes> Input, char Mode);
  TTextfile(const TTextfile&) = delete;
  TTextfile& operator=(const TTextfile&) = delete;

  // True when the position is at the end of the data. Reads ahead to know.
  bool Eof() { return position_ >= WindowEnd() && !Refill(); }
  size_t Position() const { return position_; }
  // Back as far as described above, or forward over bytes already looked at;
  // any other position raises EReadError.
  void SetPosition(size_t Position);

  // The next line without its line end; Position moves behind the line end.
  // With LfOnly a line ends at each LF (a CR stays in the line); otherwise
  // at each CR, and an LF right behind that CR belongs to the line end. At
  // Eof the line ends without a line end; called at Eof, Line is empty.
  void ReadLine(std::string& Line);

  // Copies up to Count bytes from Position into Buffer, advances Position
  // by the number copied and returns it; 0 when nothing is left or Count is
  // 0 or below. A long block goes from the input straight to Buffer.
  int32_t ReadBlock(char* Buffer, int32_t Count);

  // The bytes from Position that the reader holds, without moving it: at
  // least Count of them unless the data end first, and no more waiting for
  // input than that takes. Valid until the next call on the reader.
  std::string_view Lookahead(size_t Count);

  // True when the first CR or LF in the file is an LF.
  bool LfOnly() const { return lf_only_; }
  const std::string& FileName() const { return input_->Name(); }
  char Mode() const { return mode_; }
  // Where the bytes come from: how much of the file was read, its size.
  const InputBytes& Input() const { return *input_; }

 private:
  size_t WindowEnd() const { return window_start_ + window_fill_; }
  const char* At(size_t offset) const { return window_.get() + (offset - window_start_); }
  // Reads more of the input into the window, first dropping what no caller
  // can go back to; false at the end of the data.
  bool Refill();
  void Resize(size_t capacity);
  void DetectLineEnds();

  std::unique_ptr<InputBytes> input_;
  char mode_;
  std::unique_ptr<char[]> window_;
  size_t capacity_ = 0;
  size_t window_start_ = 0;  // file offset of window_[0]
  size_t window_fill_ = 0;   // bytes held
  size_t keep_from_ = 0;     // the window holds every byte from here on
  size_t position_ = 0;
  bool input_ended_ = false;
  bool lf_only_ = false;
};

// A copy of Text with a CR put in front of every LF, one that already
// follows a CR included.
std::string LfToCrLf(std::string_view Text);

}  // namespace tarnvel
