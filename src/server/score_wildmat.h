// Group-name patterns of the score file's section headers: wildmat
// patterns ("*", "?", "[...]" classes, "\" escape), case-sensitive like
// group names, and comma lists of them where "!" excludes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// True when `pattern` matches the whole of `text`. "*" matches any run of
// bytes (dots included), "?" one byte, "[abc]", "[a-z]" one byte of the set,
// "[^...]" or "[!...]" one byte outside it ("]" first in the set is a
// member); "\" takes the next byte literally, also inside a set. A malformed
// pattern (an unclosed set, a trailing "\") matches nothing.
bool WildmatMatch(std::string_view pattern, std::string_view text);

// False for the malformed patterns that WildmatMatch never matches.
bool WildmatWellFormed(std::string_view pattern);

// One item of a section's list: a pattern, possibly negated by a leading "!".
struct GroupPattern {
  std::string pattern;
  bool negated = false;
};

// Splits "de.*,!de.alt.*" at the commas; blanks around an item are dropped,
// and so are empty items.
std::vector<GroupPattern> SplitGroupPatterns(std::string_view list);

// The last pattern in the list that matches `group` decides: the group
// belongs when that pattern is not negated. No matching pattern: it does not.
bool GroupPatternsMatch(const std::vector<GroupPattern>& patterns, std::string_view group);

}  // namespace tarnvel
