// TTextfile holds a whole file in memory and hands it out line by line or as
// blocks of bytes from a position the caller may read and set. The byte that
// ends a line is decided once, from the first CR or LF in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/file_reader.h"

namespace tarnvel {

class TTextfile final {
 public:
  // Loads FileName whole (ReadFileBytes: EFOpenError when it cannot be read).
  // Every Mode reads: the class has no write operation, so the appending and
  // creating modes are not offered; Mode is only kept.
  TTextfile(const std::string& FileName, char Mode);
  TTextfile(const TTextfile&) = delete;
  TTextfile& operator=(const TTextfile&) = delete;

  // True when the position is at or past the end of the data.
  bool Eof() const { return position_ >= data_.size(); }
  size_t Position() const { return position_; }
  void SetPosition(size_t Position) { position_ = Position; }

  // The next line without its line end; Position moves behind the line end.
  // With LfOnly a line ends at each LF (a CR stays in the line); otherwise
  // at each CR, and an LF right behind that CR belongs to the line end. At
  // Eof the line ends without a line end; called at Eof, Line is empty.
  void ReadLine(std::string& Line);

  // Copies up to Count bytes from Position into Buffer, advances Position
  // by the number copied and returns it; 0 when nothing is left or Count is
  // 0 or below.
  int32_t ReadBlock(char* Buffer, int32_t Count);

  // True when the first CR or LF in the file is an LF.
  bool LfOnly() const { return lf_only_; }
  const std::string& Data() const { return data_; }
  const std::string& FileName() const { return file_name_; }
  char Mode() const { return mode_; }

 private:
  void DetectLineEnds();

  std::string file_name_;
  char mode_;
  std::string data_;
  size_t position_ = 0;
  bool lf_only_ = false;
};

// A copy of Text with a CR put in front of every LF, one that already
// follows a CR included.
std::string LfToCrLf(std::string_view Text);

}  // namespace tarnvel
