// Group names as the store takes them: the names it refuses, because they
// would break a listing ("name:count:min:max" lines, comma-separated
// Newsgroups lines, wildmat patterns), and the caseless identity of a group.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// Why `name` cannot name a group, or the empty text when it can. Refused: the
// empty name, control characters, blanks, ':' and ',', the wildmat
// characters * ? [ \ !, and a dot at either end. Bytes above 127 are allowed.
std::string_view GroupNameProblem(std::string_view name);

// What identifies a group: its name with ASCII A-Z lowered, so "NG.One" and
// "ng.one" are one group (8-bit bytes compare as they are).
std::string GroupKey(std::string_view name);

struct GroupNameRefusal {
  std::string name;
  std::string_view reason;
};

// The valid names of `names` in their order, a name whose key came before
// left out; the invalid ones go to `refused`.
std::vector<std::string> AcceptGroupNames(const std::vector<std::string>& names,
                                          std::vector<GroupNameRefusal>& refused);

}  // namespace tarnvel
