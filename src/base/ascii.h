// Byte text helpers that fold only the ASCII letters A-Z, as the program's
// command words, header names and INI keys are compared.
#pragma once

#include <string>
#include <string_view>

namespace tarnvel {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix);

// `text` with every control character (0 to 31 and 127) replaced by "?":
// a file name put into a header line or onto a terminal cannot break the
// line or steer the terminal.
std::string ReplaceControlCharacters(std::string_view text);

// `text` without blanks, tabs, CRs and LFs around it.
std::string_view TrimBlanks(std::string_view text);

}  // namespace tarnvel
