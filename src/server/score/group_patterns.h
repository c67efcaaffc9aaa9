// Group-name patterns of the score file's section headers: comma lists of
// wildmat patterns ("*", "?", "[...]" sets, "\" escapes; case-sensitive like
// group names) where "!" excludes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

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
