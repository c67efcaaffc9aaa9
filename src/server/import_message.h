// What the import does to a message before it is stored: the groups it goes
// to, and the Message-ID header it gets when it has none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// The names of a comma-separated group list, each trimmed of blanks and
// tabs, empty names and repeated names left out, in the order given.
std::vector<std::string> SplitGroupList(std::string_view list);

// The message with the header line "Message-ID: <mid>" put in front, ended
// like the message's first line (CR LF unless that line ends in a bare LF).
std::string PrependMessageId(std::string_view message, std::string_view message_id);

}  // namespace tarnvel
