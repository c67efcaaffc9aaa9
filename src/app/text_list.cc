/*
 * Splits text into lines at CR, LF or CRLF, and joins lines back with CRLF after each one, so a
 * split followed by a join rewrites every line end as CRLF. A NUL byte ends the text as far as
 * splitting goes.
 */
#include "app/text_list.h"

#include <cstring>

namespace tarnvel {

void SplitTextList(std::string_view text, std::vector<std::string_view>& lines) {
  lines.clear();
  const char* p = text.data();
  const char* const end = p + text.size();
  // Text that ends with a line end gives no trailing empty line: "a\n" yields just "a".
  while (p < end && *p != '\0') {
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    lines.emplace_back(start, static_cast<size_t>(p - start));
    if (p == end) break;
    // A CR followed by an LF is one line end, while a CR alone is its own: "a\r\r\nb" gives "a",
    // "", "b".
    if (*p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
}

void JoinTextList(const std::vector<std::string_view>& lines, std::string& text) {
  size_t size = 0;
  // Each line needs two more bytes for its CRLF, so a single reserve is enough.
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
