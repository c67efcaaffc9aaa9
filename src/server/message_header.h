// Reading the header of a message as the import sees it: header lines up to
// the first empty line, lines ending in LF or CR LF, continuation lines
// starting with a blank or tab. Pure functions over the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// The length of the header (up to, not including, the empty line that ends
// it); nothing when the message has no empty line.
std::optional<size_t> HeaderLength(std::string_view message);

// The unfolded value of the first header field `name` (ASCII case ignored),
// blanks and tabs around it removed; nothing when the header lacks it.
std::optional<std::string> HeaderField(std::string_view header, std::string_view name);

// The names of a comma-separated group list, each trimmed of blanks and
// tabs, empty names and repeated names left out, in the order given.
std::vector<std::string> SplitGroupList(std::string_view list);

// The message with the header line "Message-ID: <mid>" put in front, ended
// like the message's first line (CR LF unless that line ends in a bare LF).
std::string PrependMessageId(std::string_view message, std::string_view message_id);

}  // namespace tarnvel
