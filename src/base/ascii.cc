/*
 * Folds, compares, trims and masks byte text by ASCII rules only; bytes above 127 pass through
 * every function unchanged.
 */
#include "base/ascii.h"

namespace tarnvel {

std::string LowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerAscii(c);
  return lowered;
}

// Equal sizes make a prefix match a match of the whole text.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithIgnoreAsciiCase(a, b);
}

bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  // Empty or all-blank text gives an empty view.
  if (first == std::string_view::npos) return {};
  // "  ab \r\n" gives first 2 and last 3, so "ab".
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string ReplaceControlCharacters(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return clean;
}

}  // namespace tarnvel
