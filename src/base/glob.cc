#include "base/glob.h"

#include <cstddef>

namespace tarnvel {
namespace {

// How one pattern element (everything but "*") fares against one byte.
// length 0 marks a malformed element.
struct Element {
  size_t length;
  bool matches;
};

// Reads one member byte of a set at pattern[i], honouring "\"; false when
// the pattern ends first.
bool ReadSetByte(std::string_view pattern, size_t& i, unsigned char& out) {
  if (i < pattern.size() && pattern[i] == '\\') ++i;
  if (i >= pattern.size()) return false;
  out = static_cast<unsigned char>(pattern[i++]);
  return true;
}

Element MatchSet(std::string_view pattern, size_t start, unsigned char c) {
  size_t i = start + 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '^' || pattern[i] == '!')) {
    negated = true;
    ++i;
  }
  bool found = false;
  for (bool first = true;; first = false) {
    if (i >= pattern.size()) return {0, false};
    if (pattern[i] == ']' && !first) break;
    unsigned char low = 0;
    if (!ReadSetByte(pattern, i, low)) return {0, false};
    unsigned char high = low;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      ++i;
      if (!ReadSetByte(pattern, i, high)) return {0, false};
    }
    if (low <= c && c <= high) found = true;
  }
  return {i + 1 - start, found != negated};
}

Element MatchElement(std::string_view pattern, size_t p, unsigned char c, GlobSyntax syntax) {
  const char element = pattern[p];
  if (element == '?') return {1, true};
  if (syntax == GlobSyntax::kWildmat) {
    if (element == '[') return MatchSet(pattern, p, c);
    if (element == '\\') {
      if (p + 1 >= pattern.size()) return {0, false};
      return {2, static_cast<unsigned char>(pattern[p + 1]) == c};
    }
  }
  return {1, static_cast<unsigned char>(element) == c};
}

}  // namespace

// Every element but "*" takes exactly one byte, so remembering the last "*"
// and retrying it one byte further is enough backtracking.
bool GlobMatch(std::string_view pattern, std::string_view text, GlobSyntax syntax) {
  size_t p = 0;
  size_t t = 0;
  size_t star_p = std::string_view::npos;
  size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      const Element e = MatchElement(pattern, p, static_cast<unsigned char>(text[t]), syntax);
      if (e.length == 0) return false;
      if (e.matches) {
        p += e.length;
        ++t;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool GlobWellFormed(std::string_view pattern, GlobSyntax syntax) {
  for (size_t p = 0; p < pattern.size();) {
    if (pattern[p] == '*') {
      ++p;
      continue;
    }
    const Element e = MatchElement(pattern, p, 0, syntax);
    if (e.length == 0) return false;
    p += e.length;
  }
  return true;
}

}  // namespace tarnvel
