/*
 * Turns a section header's comma list into patterns and tests a group against them; the last
 * matching pattern decides.
 */
#include "server/score/group_patterns.h"

#include "base/ascii.h"
#include "base/glob.h"

namespace tarnvel {

std::vector<GroupPattern> SplitGroupPatterns(std::string_view list) {
  std::vector<GroupPattern> patterns;
  while (true) {
    const size_t comma = list.find(',');
    std::string_view item = TrimBlanks(list.substr(0, comma));
    if (!item.empty()) {
      GroupPattern pattern;
      if (item.front() == '!') {
        pattern.negated = true;
        item = TrimBlanks(item.substr(1));
      }
      pattern.pattern = std::string(item);
      patterns.push_back(std::move(pattern));
    }
    // The text after the last comma is handled before the break, so "a," and "a" give the same
    // single pattern.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return patterns;
}

bool GroupPatternsMatch(const std::vector<GroupPattern>& patterns, std::string_view group) {
  // Scanning from the end makes the first hit the decisive one: with "de.*,!de.alt.*", the group
  // de.alt.x is excluded.
  for (auto it = patterns.rbegin(); it != patterns.rend(); ++it) {
    if (GlobMatch(it->pattern, group, GlobSyntax::kWildmat)) return !it->negated;
  }
  return false;
}

}  // namespace tarnvel
