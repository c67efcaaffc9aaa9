/*
 * Helpers that build group lists and header lines for imported messages, plus a log-safe name for
 * a message.
 */
#include "server/import_message.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "base/message_header.h"
#include "server/logger.h"

namespace tarnvel {

std::vector<std::string> SplitGroupList(std::string_view list) {
  std::vector<std::string> groups;
  size_t pos = 0;
  // With `<=`, the segment after the last comma is visited too. For example, " a, b,,a " yields
  // {"a", "b"}: empty segments are skipped, and repeats are compared exactly, so case matters.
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

std::string JoinGroupList(const std::vector<std::string>& groups) {
  std::string list;
  for (const std::string& name : groups) {
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

std::string PrependHeaderField(std::string_view message, std::string_view name,
                               std::string_view value) {
  const size_t lf = message.find('\n');
  // A message that has no LF at all gets CR LF. One that starts with "\n" counts as bare LF.
  const bool bare_lf = lf != std::string_view::npos && (lf == 0 || message[lf - 1] != '\r');
  std::string result(name);
  result += ": ";
  result.append(value);
  result += bare_lf ? "\n" : "\r\n";
  result.append(message);
  return result;
}

std::string PrependMessageId(std::string_view message, std::string_view message_id) {
  return PrependHeaderField(message, "Message-ID", message_id);
}

std::string MessageIdentity(std::string_view message) {
  if (const std::optional<std::string> mid = FindHeaderField(message, "Message-ID");
      mid && !mid->empty())
    return LogText(*mid);
  std::string identity;
  for (const char* name : {"Subject", "From", "Date"}) {
    const std::optional<std::string> value = FindHeaderField(message, name);
    if (!value) continue;
    if (!identity.empty()) identity += ", ";
    // Each field value is cut at 100 bytes, so the line stays short.
    identity += std::string(name) + " \"" + LogText(*value, 100) + "\"";
  }
  return identity.empty() ? "(no Message-ID, Subject, From or Date)" : "(" + identity + ")";
}

}  // namespace tarnvel
