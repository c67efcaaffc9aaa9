#include "server/import_message.h"

#include <algorithm>

#include "base/ascii.h"

namespace tarnvel {

std::vector<std::string> SplitGroupList(std::string_view list) {
  std::vector<std::string> groups;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    const std::string_view name = TrimBlanks(list.substr(pos, comma - pos));
    if (!name.empty() && std::find(groups.begin(), groups.end(), name) == groups.end())
      groups.emplace_back(name);
    pos = comma + 1;
  }
  return groups;
}

std::string PrependMessageId(std::string_view message, std::string_view message_id) {
  const size_t lf = message.find('\n');
  const bool bare_lf = lf != std::string_view::npos && (lf == 0 || message[lf - 1] != '\r');
  std::string result = "Message-ID: ";
  result.append(message_id);
  result += bare_lf ? "\n" : "\r\n";
  result.append(message);
  return result;
}

}  // namespace tarnvel
