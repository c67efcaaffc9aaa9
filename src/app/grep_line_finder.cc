#include "app/grep_line_finder.h"

#include <string>

namespace tarnvel {
namespace {

constexpr uint32_t kClassicCaseless = 0x0001;
constexpr uint32_t kClassicExtended = 0x0008;

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

// Without branches, so that the compiler can count many bytes at a time.
size_t CountLineEnds(std::string_view text) {
  if (text.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t last = text.size() - 1;
  size_t ends = 0;
  for (size_t i = 0; i < last; ++i)
    ends += static_cast<size_t>((p[i] == '\n') | ((p[i] == '\r') & (p[i + 1] != '\n')));
  return ends + static_cast<size_t>(p[last] == '\n' || p[last] == '\r');
}

bool StaysWithinALine(std::string_view pattern) {
  bool in_class = false;
  bool after_quantifier = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= pattern.size()) return false;
      const char e = pattern[++i];
      // The subject's own start and end, match resets, line-end and
      // cluster sequences, subroutine calls: not the same in a whole text.
      if (!in_class && std::string_view("AZzGKRXgQE").find(e) != std::string_view::npos) return false;
      after_quantifier = false;
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
      continue;
    }
    switch (c) {
      case '[':
        in_class = true;
        // "]" right after "[" or "[^" is a member.
        if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
        if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
        after_quantifier = false;
        break;
      case '(':
        if (i + 1 < pattern.size() && pattern[i + 1] == '*') return false;  // verbs, options
        if (i + 1 < pattern.size() && pattern[i + 1] == '?') {
          const std::string_view rest = pattern.substr(i + 2);
          const bool plain_or_named =
              rest.starts_with(":") || rest.starts_with("'") || rest.starts_with("P<") ||
              (rest.starts_with("<") && rest.size() > 1 && IsNameStart(rest[1]));
          if (!plain_or_named) return false;  // lookaround, atomic, flags, recursion
        }
        after_quantifier = false;
        break;
      case '*':
      case '+':
      case '?':
      case '}':
        // A "+" right after a quantifier makes it possessive.
        if (c == '+' && after_quantifier) return false;
        after_quantifier = true;
        break;
      default:
        after_quantifier = false;
        break;
    }
  }
  return !in_class;
}

std::optional<GrepLineFinder> GrepLineFinder::For(std::string_view pattern, uint32_t options) {
  // Extended patterns may hide their syntax in comments; they go line by line.
  if ((options & kClassicExtended) != 0 || (options & ~0x0005u) != 0) return std::nullopt;
  if (!StaysWithinALine(pattern)) return std::nullopt;
  uint32_t finder_options = kRegexMultiline | kRegexAnyCrLf;
  if (options & kClassicCaseless) finder_options |= kRegexCaseless;
  CompiledRegex::Error error;
  std::optional<CompiledRegex> regex = CompiledRegex::Compile(pattern, finder_options, error);
  if (!regex) return std::nullopt;
  regex->JitCompile();
  return GrepLineFinder(std::move(*regex));
}

size_t GrepLineFinder::Find(std::string_view text, size_t from, bool& gave_up) const {
  gave_up = false;
  const int rc = regex_.Match(text, from, match_);
  if (rc >= 0) return match_.Offset(0);
  gave_up = rc != -1;  // PCRE2_ERROR_NOMATCH
  return std::string_view::npos;
}

}  // namespace tarnvel
