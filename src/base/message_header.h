// Reading the header of a message: header lines up to the first empty line,
// lines ending in LF or CR LF, a line that begins with a blank or tab
// continuing the field before it. The import, the scoring and the news
// service all read headers through this.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// The length of the header (up to, not including, the empty line that ends
// it); nothing when the message has no empty line.
std::optional<size_t> HeaderLength(std::string_view message);

struct HeaderField {
  std::string_view name;  // as written, a view into the message
  std::string value;      // blanks after the colon dropped, continuations joined
};

// The fields of the header, which ends at the first empty line (or with the
// text). A continuation line is joined to its field's value without the line
// end, its leading blanks kept; it only extends a field read just before it.
// Lines without a colon, or whose name is empty or holds a blank, are not
// fields and are passed over.
std::vector<HeaderField> ReadHeaderFields(std::string_view message);

// The value of the first field `name` (ASCII case ignored), blanks, tabs and
// line ends around it removed; nothing when the header lacks it.
std::optional<std::string> FindHeaderField(std::string_view message, std::string_view name);

// ASCII-caseless comparison of header names.
bool SameHeaderName(std::string_view a, std::string_view b);

}  // namespace tarnvel
