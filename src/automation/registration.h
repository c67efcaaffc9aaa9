// Registrations of automation objects: the file automation.ini in the
// program's directory, one INI section per program identifier.
//
//   [Quorbel.App]
//   Socket=<path>     the server's Unix socket; "default" means the server's
//                     default socket path; a relative path is taken against
//                     the registration's directory
//   Server=<command>  optional: how to start the server when nothing answers;
//                     split at blanks and tabs (no shell, no quoting); a
//                     relative program path is taken against the
//                     registration's directory
//
// Section names compare without regard to ASCII case, as do key names; lines
// starting with ';' or '#' are comments; blanks around names and values are
// dropped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

inline constexpr char kRegistrationFileName[] = "automation.ini";

struct Registration {
  std::filesystem::path socket;
  std::vector<std::string> server_command;  // empty: no start command
};

// The registration of `prog_id` in `program_dir`/automation.ini; nothing when
// the file, the section or its Socket key is missing.
std::optional<Registration> FindRegistration(std::string_view prog_id,
                                             const std::filesystem::path& program_dir);

// The same from the text of a registration file found in `dir`.
std::optional<Registration> ParseRegistration(std::string_view text, std::string_view prog_id,
                                              const std::filesystem::path& dir);

}  // namespace tarnvel
