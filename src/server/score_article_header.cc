#include "server/score_article_header.h"

#include "base/ascii.h"

namespace tarnvel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next line of `text` without its line end; `text` moves past it.
std::string_view NextLine(std::string_view& text) {
  const size_t lf = text.find('\n');
  std::string_view line = text.substr(0, lf);
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool SameHeaderName(std::string_view a, std::string_view b) { return EqualsIgnoreAsciiCase(a, b); }

std::vector<HeaderField> ReadArticleHeader(std::string_view article) {
  std::vector<HeaderField> fields;
  // A continuation may only extend a field read just before it, never one
  // that a passed-over line separates from it.
  bool last_line_was_field = false;
  while (!article.empty()) {
    const std::string_view line = NextLine(article);
    if (line.empty()) break;
    if (IsBlank(line.front())) {
      if (last_line_was_field) fields.back().value.append(line);
      continue;
    }
    last_line_was_field = false;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    const std::string_view name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    fields.push_back({name, std::string(value)});
    last_line_was_field = true;
  }
  return fields;
}

}  // namespace tarnvel
