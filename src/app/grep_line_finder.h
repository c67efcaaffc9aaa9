// Finding the lines of an article that the line-by-line search matches with
// one search over the whole article instead of one search per line: the
// pattern is compiled once more with "^" and "$" at every line end (CR, LF
// and CR LF) and searched through the text; every line it hits is then
// matched on its own as before, so what counts as a hit does not change.
//
// A line that matches on its own also matches inside the whole text, unless
// the pattern looks past the line's ends (lookaround, the subject's own
// start or end, atomic or possessive parts, verbs, recursion): such a
// pattern gets no finder and the search goes line by line.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string_view>

#include "regex/compiled_regex.h"

namespace tarnvel {

class GrepLineFinder {
 public:
  // A finder for `pattern` compiled with the classic option bits
  // `options`; nothing when the pattern may look past a line's ends.
  static std::optional<GrepLineFinder> For(std::string_view pattern, uint32_t options);

  // Calls visit(line_number, line) for the lines of `text` that may match,
  // in order: every line that matches on its own is among them. Lines are
  // cut as the text list cuts them (CR LF, CR, LF; the text ends at its first
  // NUL byte) and numbered from 1 when `numbered` (0 otherwise: counting
  // the lines passed over is the dearest part for a rare pattern). Where the
  // library gives up on the whole text, every line from there on is visited.
  template <typename Visit>
  void ForEachCandidate(std::string_view text, bool numbered, Visit&& visit) const;

 private:
  explicit GrepLineFinder(CompiledRegex regex) : regex_(std::move(regex)) {}

  // Where the first possible hit at or after `from` lies, or npos. Sets
  // `gave_up` (and gives npos) when the library gave up on the text.
  size_t Find(std::string_view text, size_t from, bool& gave_up) const;

  CompiledRegex regex_;
  mutable RegexMatchData match_;
};

// Line ends in `text`, CR LF counting once.
size_t CountLineEnds(std::string_view text);

template <typename Visit>
void GrepLineFinder::ForEachCandidate(std::string_view text, bool numbered, Visit&& visit) const {
  text = text.substr(0, text.find('\0'));
  size_t pos = 0;                      // where the line searched from starts
  size_t line_number = numbered;       // of that line
  while (pos < text.size()) {
    bool gave_up = false;
    size_t found = Find(text, pos, gave_up);
    if (gave_up) found = pos;
    if (found == std::string_view::npos) return;
    // A hit on a line end belongs to the line it ends.
    if (found > pos && text[found] == '\n' && text[found - 1] == '\r') --found;
    size_t start = found;
    while (start > pos && text[start - 1] != '\r' && text[start - 1] != '\n') --start;
    if (numbered) line_number += CountLineEnds(text.substr(pos, start - pos));
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    visit(line_number, text.substr(start, end - start));
    if (end == text.size()) return;
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    if (numbered) ++line_number;
  }
}

// True when every construct of `pattern` behaves the same inside a whole
// text as within one line (read conservatively: when in doubt, false).
bool StaysWithinALine(std::string_view pattern);

}  // namespace tarnvel
