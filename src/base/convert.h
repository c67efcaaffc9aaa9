// Text to integer the way the program's number arguments and rnews counts
// are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnvel {

// Leading blanks and one sign are accepted, then decimal digits to the end
// of the text; anything after the number (a blank too), an empty number or a
// value outside the signed 32-bit range fails.
std::optional<int32_t> TryStrToInt(std::string_view text);
// The same for the signed 64-bit range (sizes given as options).
std::optional<int64_t> TryStrToInt64(std::string_view text);

// As TryStrToInt; a failure raises EConvertError with the message
// "'<text>' ist kein gültiger Integerwert".
int32_t StrToInt(std::string_view text);

}  // namespace tarnvel
