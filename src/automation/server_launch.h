// Starting a registered server so that it runs on its own: in a new session,
// with its standard streams on /dev/null and none of the caller's other file
// descriptors, and without the caller ever waiting for it or reaping it.
#pragma once

#include <string>
#include <vector>

namespace tarnvel {

// Starts `command` (program path first, then its arguments) detached from
// the caller. False when the process could not be made; whether the program
// itself starts is seen only by its answering or not.
bool LaunchDetached(const std::vector<std::string>& command);

}  // namespace tarnvel
