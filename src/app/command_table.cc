/*
 * Holds the one table of command rows and answers two questions from it: which words are server
 * commands, as a bar-separated set, and which row a word selects. Both answers skip rows without a
 * routine.
 */
#include "app/command_table.h"

#include "app/commands.h"

namespace tarnvel {
namespace {

// Rows stand in command-set order, while help_rank sets the help order, so the two can differ. The
// last row has no routine and serves only as a help topic.
constexpr CommandEntry kCommands[] = {
    {"info", [](CommandContext& c) { InfoCommand(c); }, 1, "tarnvel info", "tarnvel info"},
    {"groups", [](CommandContext& c) { GroupsCommand(c); }, 2,
     "tarnvel groups [groupname-patterns...]", "tarnvel groups"},
    {"type", [](CommandContext& c) { TypeExportCommand(c, ArticleForm::kAsStored); }, 5,
     "tarnvel type [-number] groupname-patterns...", "tarnvel type"},
    {"export", [](CommandContext& c) { TypeExportCommand(c, ArticleForm::kExport); }, 6,
     "tarnvel export [-number] groupname-patterns...", "tarnvel export"},
    {"grep", [](CommandContext& c) { GrepCommand(c); }, 8,
     "tarnvel grep [options] search-pattern groupname-patterns...", "tarnvel grep"},
    {"locate", [](CommandContext& c) { LocateCommand(c, c.CommandArg()); }, 3,
     "tarnvel locate \"<Message-ID>\"", "tarnvel locate"},
    {"delete", [](CommandContext& c) { DeleteCommand(c, c.CommandArg()); }, 4,
     "tarnvel delete \"<Message-ID>\"", "tarnvel delete"},
    {"scoreview", [](CommandContext& c) { ScoreViewCommand(c); }, 9,
     "tarnvel scoreview [groupname]", "tarnvel scoreview"},
    {"scoretest", [](CommandContext& c) { ScoreTestCommand(c, c.CommandArg()); }, 10,
     "tarnvel scoretest ( article-file | Message-ID )", "tarnvel scoretest"},
    {"import", [](CommandContext& c) { ImportCommand(c); }, 7,
     "tarnvel import [-go\"groupnames\"] [-ih] [-na] [-fa] [-t] [-x] file-selections...",
     "tarnvel import"},
    {"credits", nullptr, 0, "Credits", "Credits"},
};

}  // namespace

std::span<const CommandEntry> CommandTable() { return kCommands; }

const std::string& CommandSet() {
  // Built on the first call and kept; for this table it reads
  // "|info|groups|type|export|grep|locate|delete|scoreview|scoretest|import|".
  static const std::string set = [] {
    std::string text = "|";
    for (const CommandEntry& entry : kCommands) {
      // Rows without a routine stay out, so "credits" never passes the command check.
      if (entry.run != nullptr) text.append(entry.word).append("|");
    }
    return text;
  }();
  return set;
}

const CommandEntry* FindServerCommand(std::string_view word) {
  for (const CommandEntry& entry : kCommands) {
    // An exact bytewise comparison, so the caller must lower the word first. The run check keeps
    // the credits row from being returned.
    if (entry.run != nullptr && entry.word == word) return &entry;
  }
  return nullptr;
}

}  // namespace tarnvel
