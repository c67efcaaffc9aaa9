// Choosing input files by a mask such as "mail/*.mbox": the directory part
// names one directory, the last part is matched against the names in it
// with "*" (any run of bytes, none included) and "?" (exactly one byte).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// True when `name` matches `mask`; bytes compare exactly, case included.
// A leading "." is an ordinary byte, so "*" matches hidden names too.
bool MaskMatches(std::string_view mask, std::string_view name);

// `selection` as a full path: a relative one is put behind the current
// directory, then "." and ".." steps and doubled slashes are resolved
// lexically; links are not followed.
std::string FullPath(const std::string& selection);

// The full paths of the files that `selection` names, in bytewise name
// order so that repeated runs take them alike. Only regular files and links
// to them are taken (and entries that cannot be examined, so that reading
// them reports why); directories, FIFOs, sockets and devices are passed
// over. A directory that cannot be listed, or no match, gives an empty list.
std::vector<std::string> MatchingFiles(const std::string& selection);

}  // namespace tarnvel
