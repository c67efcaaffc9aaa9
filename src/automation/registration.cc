#include "automation/registration.h"

#include <fstream>
#include <sstream>

#include "automation/default_paths.h"

namespace tarnvel {
namespace {

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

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
  bool in_section = false;
  std::optional<std::string> socket;
  std::string server;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      in_section = close != std::string_view::npos &&
                   EqualsNoCase(Trim(line.substr(1, close - 1)), prog_id);
      continue;
    }
    if (!in_section) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (EqualsNoCase(key, "Socket")) socket = std::string(value);
    if (EqualsNoCase(key, "Server")) server = std::string(value);
  }
  if (!socket || socket->empty()) return std::nullopt;

  Registration registration;
  if (*socket == "default")
    registration.socket = DefaultSocketPath();
  else
    registration.socket = std::filesystem::path(*socket).is_absolute()
                              ? std::filesystem::path(*socket)
                              : dir / *socket;
  registration.server_command = SplitAtBlanks(server);
  if (!registration.server_command.empty()) {
    std::string& program = registration.server_command.front();
    if (!std::filesystem::path(program).is_absolute()) program = (dir / program).string();
  }
  return registration;
}

std::optional<Registration> FindRegistration(std::string_view prog_id,
                                             const std::filesystem::path& program_dir) {
  std::ifstream file(program_dir / kRegistrationFileName, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return ParseRegistration(text.str(), prog_id, program_dir);
}

}  // namespace tarnvel
