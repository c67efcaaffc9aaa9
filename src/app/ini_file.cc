/*
 * Reads one key's value from an INI file by scanning it line by line. Section headers switch
 * whether the keys that follow count, and blank lines and ";" comments are passed over. The first
 * key line that matches, under any header naming the section, gives the result.
 */
#include "app/ini_file.h"

#include <fstream>
#include <sstream>

namespace tarnvel {
namespace {

constexpr size_t kMaxValue = 2047;

std::string_view Trim(std::string_view s) {
  // CR is trimmed as well, because getline leaves it at the end of each line of a file with CRLF
  // line ends.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII letters are folded, by adding 32; all other bytes must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  bool in_section = false;
  std::string raw;
  while (std::getline(file, raw)) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without "]" sets in_section to false, so its keys are passed over until the next
      // valid header.
      in_section = close != std::string_view::npos && EqualNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!in_section) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || !EqualNoCase(Trim(line.substr(0, equals)), key)) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    // A value in matching quotes is taken without them.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // The cut comes after the quotes are removed, so a quoted value keeps up to 2047 characters of
    // what lies between them.
    return std::string(value.substr(0, kMaxValue));
  }
  return std::nullopt;
}

}  // namespace tarnvel
