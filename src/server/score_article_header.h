// The header fields of an article as score conditions see them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

struct HeaderField {
  std::string_view name;  // as written, a view into the article
  std::string value;      // blanks after the colon dropped, continuations joined
};

// The fields of the header, which ends at the first empty line (or with the
// text). Lines end with CR LF or LF. A line that begins with a blank or tab
// continues the field before it and is joined to its value without the line
// end, its leading blanks kept. Lines without a colon, or whose name holds a
// blank, are not fields and are passed over.
std::vector<HeaderField> ReadArticleHeader(std::string_view article);

// ASCII-caseless comparison of header names.
bool SameHeaderName(std::string_view a, std::string_view b);

}  // namespace tarnvel
