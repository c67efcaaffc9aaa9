// What the import does to a message before it is stored: the groups it goes
// to, the header lines it gets when it lacks them, and how the log names it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// The names of a comma-separated group list, each trimmed of blanks and
// tabs, empty names and repeated names left out, in the order given.
std::vector<std::string> SplitGroupList(std::string_view list);
// The names joined by commas, as a Newsgroups line lists them.
std::string JoinGroupList(const std::vector<std::string>& groups);

// The message with the header line "<name>: <value>" put in front, ended
// like the message's first line (CR LF unless that line ends in a bare LF).
std::string PrependHeaderField(std::string_view message, std::string_view name,
                               std::string_view value);
std::string PrependMessageId(std::string_view message, std::string_view message_id);

// How the log names a message: its Message-ID, else its Subject, From and
// Date (those it has), made safe for one log line.
std::string MessageIdentity(std::string_view message);

}  // namespace tarnvel
