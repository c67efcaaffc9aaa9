// Reading one value of an INI file, by the usual rules: section and key
// names compared without regard to case, the value trimmed of surrounding
// blanks and cut at 2047 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnvel {

// The value, or none when the file, the section or the key is missing.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key);

}  // namespace tarnvel
