/*
 * Finds a program identifier's registration in automation.ini and turns it into a socket path and
 * a server command. FindRegistration reads the file from the program directory and gives nothing
 * when it cannot be opened. ParseRegistration then reads the Socket and Server keys of the
 * identifier's section with FindIniValue, splits the command and resolves relative paths against
 * the directory.
 */
#include "automation/registration.h"

#include "base/error.h"
#include "base/ini_file.h"
#include "sys/default_paths.h"
#include "sys/file_reader.h"

namespace tarnvel {
namespace {

// Runs of blanks and tabs separate words and no empty word is kept: "  srv\t-d  x " gives {"srv",
// "-d", "x"}, and empty or all-blank text gives no words.
std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::optional<Registration> ParseRegistration(std::string_view text, std::string_view prog_id,
                                              const std::filesystem::path& dir) {
  const std::optional<std::string> socket = FindIniValue(text, prog_id, "Socket");
  const std::string server = FindIniValue(text, prog_id, "Server").value_or("");
  // Without a non-empty Socket there is no registration, whatever Server holds.
  if (!socket || socket->empty()) return std::nullopt;

  Registration registration;
  // "default" matches only in exactly this case.
  if (*socket == "default")
    registration.socket = DefaultSocketPath();
  else
    registration.socket = std::filesystem::path(*socket).is_absolute()
                              ? std::filesystem::path(*socket)
                              : dir / *socket;
  registration.server_command = SplitAtBlanks(server);
  // Only the program word is resolved: with dir /opt/a, "bin/srv -d" becomes {"/opt/a/bin/srv",
  // "-d"}.
  if (!registration.server_command.empty()) {
    std::string& program = registration.server_command.front();
    if (!std::filesystem::path(program).is_absolute()) program = (dir / program).string();
  }
  return registration;
}

std::optional<Registration> FindRegistration(std::string_view prog_id,
                                             const std::filesystem::path& program_dir) {
  std::string text;
  try {
    // Only a failure to open means "not registered"; any other exception reaches the caller.
    text = ReadFileBytes((program_dir / kRegistrationFileName).string());
  } catch (const EFOpenError&) {
    return std::nullopt;
  }
  return ParseRegistration(text, prog_id, program_dir);
}

}  // namespace tarnvel
