/*
 * Walks the INI text one line at a time, remembers whether the last section header named the
 * wanted section, and returns the value of the first matching key inside such a section.
 */
#include "base/ini_file.h"

#include "base/ascii.h"

namespace tarnvel {
namespace {
constexpr size_t kMaxValue = 2047;
}

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  bool in_section = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without "]" also turns matching off, while a repeated header of the wanted
      // section turns it back on, so keys in both parts count.
      in_section = close != std::string_view::npos &&
                   EqualsIgnoreAsciiCase(TrimBlanks(line.substr(1, close - 1)), section);
      continue;
    }
    const size_t equals = line.find('=');
    if (!in_section || equals == std::string_view::npos ||
        !EqualsIgnoreAsciiCase(TrimBlanks(line.substr(0, equals)), key))
      continue;
    std::string_view value = TrimBlanks(line.substr(equals + 1));
    // A value in matching quotes is taken without them.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // The first match wins. The cut comes after the quotes are dropped, so a quoted value keeps up
    // to 2047 inner bytes.
    return std::string(value.substr(0, kMaxValue));
  }
  return std::nullopt;
}

}  // namespace tarnvel
