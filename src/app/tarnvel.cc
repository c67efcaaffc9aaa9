/*
 * Runs one command line. It sets the locale, finds the program's path, splits the arguments and
 * dispatches on the lower-cased first word. Help, credits and the conventional words are answered
 * without the server. Any other word must appear in CommandSet, and only then is the server object
 * created, the command run against it and the shared objects released. An exception escaping from
 * there is caught in RunCommandLine, which releases the server, ends the automation layer, writes
 * a formatted report and returns 1.
 */
#include "app/tarnvel.h"

#include <clocale>
#include <string_view>

#include "app/command_table.h"
#include "app/conventional_words.h"
#include "app/error_report.h"
#include "app/help.h"
#include "base/ascii.h"
#include "base/error.h"
#include "regex/pcre.h"
#include "rpc/ole_error.h"

namespace tarnvel {
namespace {

void RunServerCommand(const std::string& CommandWord, CommandContext& context) {
  // A run of several words such as "type|export" passed the set test and
  // runs nothing.
  if (const CommandEntry* command = FindServerCommand(CommandWord)) command->run(context);
}

// Attaches, runs the command and releases the shared objects in their order.
// Returns false when the object could not be created.
bool AttachAndRun(const std::string& CommandWord, const Arguments& args, Console& out,
                  const ServerFactory& create_server, std::unique_ptr<AutomationObject>& ServerApp) {
  try {
    // Only EOleError is handled here; any other exception from the factory reaches
    // RunCommandLine's handlers.
    ServerApp = create_server();
  } catch (const EOleError& error) {
    out.WriteLine("Object \"Quorbel.App\" could not be created!");
    out.WriteLine("ERROR: " + CreationFailureText(error.code()));
    return false;
  }
  auto SelectedGroups = std::make_unique<GroupList>();
  auto GroupMatcher = std::make_unique<TPCRE>(false, PCRE_CASELESS);
  // The context holds references to the server, the group list and the matcher, so all three must
  // stay alive until the command has run.
  CommandContext context(args, out, *ServerApp, *SelectedGroups, *GroupMatcher);
  RunServerCommand(CommandWord, context);
  ServerApp.reset();
  SelectedGroups.reset();
  GroupMatcher.reset();
  return true;
}

int Dispatch(const Arguments& args, const ProgramPath& program, Console& out,
             const ServerFactory& create_server, std::unique_ptr<AutomationObject>& ServerApp) {
  // With no arguments the word is "?" and help is shown; lower-casing lets "HELP" match "help".
  const std::string CommandWord = args.ParamCount() >= 1 ? LowerAscii(args.ParamStr(1)) : "?";
  const std::string& CommandArg = args.ParamStr(2);

  if (CommandWord == "?" || CommandWord == "help") {
    ShowHelp(CommandArg, program, out);
    return 0;
  }
  if (CommandWord == "credits") {
    ShowHelp("credits", program, out);
    return 0;
  }
  if (AnswerConventionalWord(CommandWord, CommandArg, program, out)) return 0;
  // CommandSet is a list delimited by "|", so the word is wrapped in bars to match whole entries
  // only: "type" matches "|type|" but "typ" does not.
  if (CommandSet().find("|" + CommandWord + "|") == std::string::npos) {
    // An unknown command still ends with status 0.
    out.WriteLine("ERROR: Unknown command \"" + CommandWord + "\"! See \"tarnvel help\" for usage.");
    return 0;
  }
  // Nothing ran when the object could not be created: a script must not
  // take that for success.
  return AttachAndRun(CommandWord, args, out, create_server, ServerApp) ? 0 : 1;
}

}  // namespace

int RunCommandLine(const Arguments& args, const ProgramPath& program, Console& out,
                   const ServerFactory& create_server) {
  AutomationInitialize();
  std::unique_ptr<AutomationObject> ServerApp;
  std::string kind;
  std::string message;
  try {
    const int status = Dispatch(args, program, out, create_server, ServerApp);
    // On this normal path the automation layer ends before the final flush.
    AutomationUninitialize();
    out.Flush();
    return status;
  } catch (const Exception& error) {
    kind = error.Kind();
    message = error.Message();
  } catch (const std::bad_alloc&) {
    kind = "EOutOfMemory";
    message = "Zu wenig Arbeitsspeicher";
  } catch (const std::exception& error) {
    kind = "Exception";
    message = error.what();
  }
  // The server object is released before the automation layer ends, even when the exception left
  // it set.
  ServerApp.reset();
  AutomationUninitialize();
  try {
    out.WriteLine(FormatErrorReport(kind, program.FileName(), message));
    out.Flush();
  } catch (const Exception&) {
    // Standard output itself failed; the status still tells.
  }
  return 1;
}

int RunTarnvel(int argc, const char* const* argv) {
  // Only collation and character classes are taken from the environment here.
  std::setlocale(LC_COLLATE, "");
  std::setlocale(LC_CTYPE, "");
  const ProgramPath program = ProgramPath::Current();
  const Arguments args = Arguments::FromArgv(argc, argv);
  const std::string program_dir = program.Directory();
  // The factory captures program_dir by reference, which is sound because it is called only within
  // RunCommandLine, while program_dir still lives.
  return RunCommandLine(args, program, Console::Standard(),
                        [&] { return CreateOleObject("Quorbel.App", program_dir); });
}

}  // namespace tarnvel
