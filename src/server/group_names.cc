/*
 * Checks group names character by character and deduplicates accepted ones by their lowered key.
 */
#include "server/group_names.h"

#include <algorithm>

#include "base/ascii.h"

namespace tarnvel {

std::string_view GroupNameProblem(std::string_view name) {
  if (name.empty()) return "empty";
  if (name.front() == '.' || name.back() == '.') return "starts or ends with a dot";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The first offending byte decides which reason is given.
    if (byte < 0x20 || byte == 0x7f) return "holds a control character";
    if (c == ' ') return "holds a blank";
    if (c == ':' || c == ',') return "holds ':' or ','";
    if (std::string_view("*?[\\!").find(c) != std::string_view::npos)
      return "holds a wildmat character";
  }
  return {};
}

std::string GroupKey(std::string_view name) { return LowerAscii(name); }

// Duplicates are dropped silently, not refused. For example, given "Comp.Lang" then "comp.lang",
// only "Comp.Lang" is kept and nothing is added to `refused`. Reasons are views of string
// literals, so they outlive the call.
std::vector<std::string> AcceptGroupNames(const std::vector<std::string>& names,
                                          std::vector<GroupNameRefusal>& refused) {
  std::vector<std::string> accepted;
  std::vector<std::string> keys;
  for (const std::string& name : names) {
    const std::string_view problem = GroupNameProblem(name);
    if (!problem.empty()) {
      refused.push_back(GroupNameRefusal{name, problem});
      continue;
    }
    std::string key = GroupKey(name);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    accepted.push_back(name);
  }
  return accepted;
}

}  // namespace tarnvel
