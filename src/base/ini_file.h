// Reading values of an INI file by the usual rules: section and key names
// compared without regard to ASCII case, the value trimmed of surrounding
// blanks and cut at 2047 characters; lines beginning with ";" or "#" are
// comments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnvel {

// The value of `key` in `section` of the INI text; none when missing.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);

}  // namespace tarnvel
