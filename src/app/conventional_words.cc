/*
 * Answers --version and --help before command dispatch; returns false otherwise.
 */
#include "app/conventional_words.h"

#include "app/help.h"

namespace tarnvel {

// The version macro is joined to the literal at compile time.
std::string_view VersionLine() { return "Tarnvel Vr. " TARNVEL_VERSION; }

bool AnswerConventionalWord(const std::string& CommandWord, const std::string& CommandArg,
                            const ProgramPath& program, Console& out) {
  if (CommandWord == "--version") {
    out.WriteLine(VersionLine());
    return true;
  }
  if (CommandWord == "--help") {
    ShowHelp(CommandArg, program, out);
    return true;
  }
  return false;
}

}  // namespace tarnvel
