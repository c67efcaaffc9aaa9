/*
 * Reads a message header line by line: NextLine strips one CR and advances `pos`, HeaderLength
 * finds where the header ends, and HeaderField returns a field's unfolded value. Group lists and
 * Message-ID lines are handled here as well.
 */
#include "server/message_header.h"

#include <algorithm>

#include "base/ascii.h"

namespace tarnvel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line without its line end; `pos` moves past the line end.
std::string_view NextLine(std::string_view text, size_t& pos) {
  const size_t start = pos;
  size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) {
    pos = text.size();
    end = text.size();
  } else {
    pos = end + 1;
  }
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// Returns the offset of the empty line that ends the header. For example, "A: b\r\n\r\nbody" gives
// 6. A last line that is empty only because it was a lone CR with no LF does not count, which is
// why the LF check is needed.
std::optional<size_t> HeaderLength(std::string_view message) {
  size_t pos = 0;
  while (pos < message.size()) {
    const size_t start = pos;
    const bool had_line_end = message.find('\n', pos) != std::string_view::npos;
    if (NextLine(message, pos).empty() && had_line_end) return start;
  }
  return std::nullopt;
}

std::optional<std::string> HeaderField(std::string_view header, std::string_view name) {
  size_t pos = 0;
  while (pos < header.size()) {
    const std::string_view line = NextLine(header, pos);
    // The name is matched without regard to case and must be followed directly by ':'. The size
    // test keeps line[name.size()] in range.
    if (!StartsWithIgnoreAsciiCase(line, name) || line.size() <= name.size() || line[name.size()] != ':')
      continue;
    std::string value(line.substr(name.size() + 1));
    while (pos < header.size() && IsBlank(header[pos])) value += NextLine(header, pos);
    return std::string(TrimBlanks(value));
  }
  return std::nullopt;
}

std::vector<std::string> SplitGroupList(std::string_view list) {
  std::vector<std::string> groups;
  size_t pos = 0;
  // The same splitting as in the import, covering the segment after the last comma.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    const std::string_view name = TrimBlanks(list.substr(pos, comma - pos));
    if (!name.empty() && std::find(groups.begin(), groups.end(), name) == groups.end())
      groups.emplace_back(name);
    pos = comma + 1;
  }
  return groups;
}

std::string PrependMessageId(std::string_view message, std::string_view message_id) {
  const size_t lf = message.find('\n');
  // The line end follows the message's first line: bare LF if that line has one, otherwise CR LF.
  const bool bare_lf = lf != std::string_view::npos && (lf == 0 || message[lf - 1] != '\r');
  std::string result = "Message-ID: ";
  result.append(message_id);
  result += bare_lf ? "\n" : "\r\n";
  result.append(message);
  return result;
}

}  // namespace tarnvel
