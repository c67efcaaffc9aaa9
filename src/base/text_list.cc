#include "base/text_list.h"

#include <cstring>

namespace tarnvel {
namespace {

// The first `byte` in [from, end), or `end`.
const char* FindOrEnd(const char* from, const char* end, char byte) {
  const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
  return found ? static_cast<const char*>(found) : end;
}

}  // namespace

// Found with memchr, so that articles are cut at the speed of the C
// library's vectorised byte search: grep cuts every article it searches.
void SplitTextList(std::string_view text, std::vector<std::string_view>& lines) {
  lines.clear();
  if (text.empty()) return;
  const char* p = text.data();
  const char* const end = FindOrEnd(p, p + text.size(), '\0');

  // The next LF is searched once; a lone CR before it cuts the stretch
  // without the LF being searched again.
  const char* lf = FindOrEnd(p, end, '\n');
  while (p < end) {
    if (lf < p) lf = FindOrEnd(p, end, '\n');
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(lf - p)));
    if (cr == nullptr) {
      lines.emplace_back(p, static_cast<size_t>(lf - p));
      p = lf < end ? lf + 1 : end;
    } else {
      lines.emplace_back(p, static_cast<size_t>(cr - p));
      p = cr + 1;
      if (p == lf && lf < end) ++p;  // CR LF is one line end
    }
  }
}

void JoinTextList(const std::vector<std::string_view>& lines, std::string& text) {
  size_t size = 0;
  for (std::string_view line : lines) size += line.size() + 2;
  text.clear();
  text.reserve(size);
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
}

std::string JoinTextList(const std::vector<std::string_view>& lines) {
  std::string text;
  JoinTextList(lines, text);
  return text;
}

}  // namespace tarnvel
