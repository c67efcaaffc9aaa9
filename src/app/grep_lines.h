// The grep command's line splitter: the text-list rules of SplitTextList,
// found with memchr so that articles are cut at the speed of the C library's
// vectorised byte search. Inline, as it runs once per article in the
// search loop.
#pragma once

#include <cstring>
#include <string_view>
#include <vector>

namespace tarnvel {

namespace grep_lines_detail {
// The first `byte` in [from, end), or `end`.
inline const char* FindOrEnd(const char* from, const char* end, char byte) {
  const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
  return found ? static_cast<const char*>(found) : end;
}
}  // namespace grep_lines_detail

// Cuts `text` into `lines` (emptied first): CR LF, a lone CR and a lone LF
// each end one line, LF CR ends two, a final line end adds no empty line and
// the first NUL byte ends the text. The views point into `text` and hold no
// CR, LF or NUL byte.
inline void SplitArticleLines(std::string_view text, std::vector<std::string_view>& lines) {
  using grep_lines_detail::FindOrEnd;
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

}  // namespace tarnvel
