/*
 * One line walker serves every header lookup. ForEachField reads lines up to the first empty one
 * and joins continuations into one value. It hands a field to its callback only once the next
 * field line, the empty line or the text's end shows the field is complete. ReadHeaderFields
 * collects every field, while FindHeaderField stops at the first name match.
 */
#include "base/message_header.h"

#include "base/ascii.h"

namespace tarnvel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next line of `text` without its line end; `text` moves past it.
std::string_view NextLine(std::string_view& text) {
  const size_t lf = text.find('\n');
  std::string_view line = text.substr(0, lf);
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  // Only a CR right at the line's end is dropped, so CR LF and LF give the same line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Calls visit(name, value) for every field; visit returns false to stop.
template <typename Visit>
void ForEachField(std::string_view message, Visit&& visit) {
  std::string_view name;
  std::string value;
  bool in_field = false;
  while (!message.empty()) {
    const std::string_view line = NextLine(message);
    if (line.empty()) break;
    if (IsBlank(line.front())) {
      // A continuation with no open field, such as one after a rejected line, is dropped.
      if (in_field) value.append(line);
      continue;
    }
    // A field is complete only when a new field line arrives, so it is handed over here, before
    // that line is parsed.
    if (in_field && !visit(name, value)) return;
    in_field = false;
    const size_t colon = line.find(':');
    // in_field is already cleared, so a rejected line also ends the field before it.
    if (colon == std::string_view::npos || colon == 0) continue;
    name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) continue;
    std::string_view rest = line.substr(colon + 1);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    value.assign(rest);
    in_field = true;
  }
  // Reached through both the empty line's break and the text's end. The callback's answer no
  // longer matters here.
  if (in_field) visit(name, value);
}

}  // namespace

std::optional<size_t> HeaderLength(std::string_view message) {
  size_t start = 0;
  std::string_view rest = message;
  while (!rest.empty()) {
    const bool had_line_end = rest.find('\n') != std::string_view::npos;
    // An empty last piece without LF is the text's end, not a separator. "From: a\n" gives none,
    // while "From: a\n\n" gives 8.
    if (NextLine(rest).empty() && had_line_end) return start;
    start = message.size() - rest.size();
  }
  return std::nullopt;
}

std::vector<HeaderField> ReadHeaderFields(std::string_view message) {
  std::vector<HeaderField> fields;
  ForEachField(message, [&](std::string_view name, std::string& value) {
    // Moving the value out works because ForEachField assigns it afresh before it is appended to
    // again.
    fields.push_back({name, std::move(value)});
    return true;
  });
  return fields;
}

std::optional<std::string> FindHeaderField(std::string_view message, std::string_view name) {
  std::optional<std::string> found;
  ForEachField(message, [&](std::string_view field, std::string& value) {
    if (!SameHeaderName(field, name)) return true;
    // Trimmed here because joined continuations may keep trailing blanks. Returning false ends the
    // walk at the first match.
    found = std::string(TrimBlanks(value));
    return false;
  });
  return found;
}

bool SameHeaderName(std::string_view a, std::string_view b) { return EqualsIgnoreAsciiCase(a, b); }

}  // namespace tarnvel
