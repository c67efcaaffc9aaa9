// The one table of command words: it decides which words are commands, which
// routine runs for each, and the help topics with their usage lines. Adding a
// command means adding its row.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/command_context.h"

namespace tarnvel {

struct CommandEntry {
  std::string_view word;            // the command word, lowered
  void (*run)(CommandContext&);     // nullptr: a help topic only ("credits")
  int help_rank;                    // the topic's place in the help, from 0
  std::string_view usage;           // the topic's usage line
  std::string_view help_key;        // the section of the help file
};

// Every row; the server commands in the order of the command set.
std::span<const CommandEntry> CommandTable();

// "|info|groups|...|import|": the server command words between bars, in
// table order. A word passes the command check when "|word|" occurs in it,
// so a run of adjacent words such as "type|export" passes too and then
// matches no row.
const std::string& CommandSet();

// The row whose server command word is `word`; nullptr when there is none.
const CommandEntry* FindServerCommand(std::string_view word);

}  // namespace tarnvel
