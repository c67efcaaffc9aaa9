// The import command's arguments: six options, and every other argument a
// file selection. Options count wherever they stand among the selections.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/arguments.h"

namespace tarnvel {

// The file selection that reads standard input; a file named "-" is
// reached as "./-".
inline constexpr char kStandardInputSelection[] = "-";

// Group names after "-go" beyond this many characters are cut off.
constexpr size_t kMaxImportGroupsLength = 255;

struct ImportOptions {
  bool IgnoreHistory = false;    // "-ih", passed on to the server
  bool StrictFromLines = false;  // "-fa": mbox separators must hold a colon
  bool OnlyExisting = false;     // "-na", passed on to the server
  std::string ImportGroups;      // "-go<groups>"; the last one given counts
  bool ShowOnly = false;         // "-t": show the messages, import nothing
  bool PlainText = false;        // "-x": every file is one plain-text message
  // Command-line order, duplicates kept.
  std::vector<std::string> FileSelections;

  bool operator==(const ImportOptions&) const = default;
};

// Reads arguments 2 to the last. Options are matched exactly, case
// included, so a misspelt one such as "-IH" becomes a file selection.
ImportOptions ScanImportOptions(const Arguments& args);

}  // namespace tarnvel
