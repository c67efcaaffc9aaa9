/*
 * Runs the locate and delete commands. Each completes the Message-ID with angle brackets and asks
 * the server, then writes either the result or the same not-found line.
 */
#include "app/commands.h"

namespace tarnvel {
namespace {

// Puts "<" in front unless the text begins with it, then ">" behind unless
// it now ends with it.
std::string CompleteMessageId(std::string id) {
  // For example "abc" and "<abc" both become "<abc>", and an empty id becomes "<>".
  if (id.empty() || id.front() != '<') id.insert(0, 1, '<');
  if (id.back() != '>') id.push_back('>');
  return id;
}

void WriteNotFound(Console& out, const std::string& message_id) {
  out.WriteLine("ERROR: Message-ID \"" + message_id + "\" not found.");
}

}  // namespace

void LocateCommand(CommandContext& context, const std::string& message_id) {
  Variant id(CompleteMessageId(message_id));
  Variant group{std::string()};
  Variant number(int32_t{0});
  // group and number are passed by reference; on success they hold the article's place, which is
  // written as group:number:id.
  if (context.server.NewsLocateMID(id, group, number)) {
    context.out.WriteLine(group.AsString() + ":" + std::to_string(number.AsInteger()) + ":" +
                          id.AsString());
  } else {
    WriteNotFound(context.out, id.AsString());
  }
}

void DeleteCommand(CommandContext& context, const std::string& message_id) {
  Variant id(CompleteMessageId(message_id));
  if (context.server.NewsDeleteByMID(id)) {
    context.out.WriteLine("Message " + id.AsString() + " deleted.");
  } else {
    WriteNotFound(context.out, id.AsString());
  }
}

}  // namespace tarnvel
