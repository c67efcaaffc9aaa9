// The report written when an error escapes a command.
#pragma once

#include <string>
#include <string_view>

namespace tarnvel {

// "Exception <kind> in Modul <module> bei <location>." LF, the message and
// a "." unless it is empty or ends with one; cut at 1024 characters. The
// caller ends it with a line end.
std::string FormatErrorReport(std::string_view kind, std::string_view module, std::string_view message);

}  // namespace tarnvel
