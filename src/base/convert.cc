#include "base/convert.h"

#include <cstdint>
#include <string>

#include "base/error.h"

namespace tarnvel {

namespace {

// Leading blanks, one sign, then only decimal digits, within [low, high].
std::optional<int64_t> ParseWhole(std::string_view text, int64_t low, int64_t high) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulated as a negative number, which reaches one further than a
  // positive one does.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (value < (INT64_MIN + (c - '0')) / 10) return std::nullopt;
    value = value * 10 - (c - '0');
  }
  if (!negative) {
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> TryStrToInt64(std::string_view text) {
  return ParseWhole(text, INT64_MIN, INT64_MAX);
}

std::optional<int32_t> TryStrToInt(std::string_view text) {
  if (auto value = ParseWhole(text, INT32_MIN, INT32_MAX)) return static_cast<int32_t>(*value);
  return std::nullopt;
}

int32_t StrToInt(std::string_view text) {
  if (auto value = TryStrToInt(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' ist kein gültiger Integerwert");
}

}  // namespace tarnvel
