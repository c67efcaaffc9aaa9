// The one glob matcher: file masks of the import ("*" and "?" only) and the
// wildmat patterns of the score file and of NNTP-style lists ("*", "?",
// "[...]" sets, "\" escapes). Bytes compare exactly, case included.
#pragma once

#include <string_view>

namespace tarnvel {

enum class GlobSyntax {
  kStarQuestion,  // "*" any run of bytes, "?" one byte; every other byte is itself
  kWildmat,       // as above, plus "[abc]", "[a-z]", "[^...]"/"[!...]" and "\" escapes
};

// True when `pattern` matches the whole of `text`. "*" matches any run of
// bytes, dots and slashes included. Under kWildmat "]" first in a set is a
// member, and "\" takes the next byte literally, also inside a set; a
// malformed pattern (an unclosed set, a trailing "\") matches nothing.
bool GlobMatch(std::string_view pattern, std::string_view text,
               GlobSyntax syntax = GlobSyntax::kWildmat);

// False for the malformed patterns that GlobMatch never matches.
bool GlobWellFormed(std::string_view pattern, GlobSyntax syntax = GlobSyntax::kWildmat);

}  // namespace tarnvel
