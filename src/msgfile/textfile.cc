#include "msgfile/textfile.h"

#include <algorithm>
#include <cstring>

namespace tarnvel {

TTextfile::TTextfile(const std::string& FileName, char Mode)
    : file_name_(FileName), mode_(Mode), data_(ReadFileBytes(FileName)) {
  DetectLineEnds();
}

void TTextfile::DetectLineEnds() {
  const size_t first = data_.find_first_of("\r\n");
  lf_only_ = first != std::string::npos && data_[first] == '\n';
}

void TTextfile::ReadLine(std::string& Line) {
  Line.clear();
  if (Eof()) return;
  const char* begin = data_.data() + position_;
  const size_t left = data_.size() - position_;
  const auto* end = static_cast<const char*>(std::memchr(begin, lf_only_ ? '\n' : '\r', left));
  if (!end) {
    Line.assign(begin, left);
    position_ = data_.size();
    return;
  }
  const auto length = static_cast<size_t>(end - begin);
  Line.assign(begin, length);
  position_ += length + 1;
  if (!lf_only_ && !Eof() && data_[position_] == '\n') ++position_;
}

int32_t TTextfile::ReadBlock(char* Buffer, int32_t Count) {
  if (Count <= 0 || Eof()) return 0;
  const size_t n = std::min(static_cast<size_t>(Count), data_.size() - position_);
  std::memcpy(Buffer, data_.data() + position_, n);
  position_ += n;
  return static_cast<int32_t>(n);
}

std::string LfToCrLf(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() + static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')));
  for (const char c : Text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tarnvel
