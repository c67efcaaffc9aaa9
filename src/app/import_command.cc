#include <cstdint>
#include <string>
#include <utility>

#include "app/commands.h"
#include "app/file_mask.h"
#include "app/import_options.h"
#include "msgfile/message_file.h"

namespace tarnvel {
namespace {

// One run of the import: its options and the two counts it reports.
class ImportRun {
 public:
  ImportRun(CommandContext& context, ImportOptions options)
      : context_(context), options_(std::move(options)) {}

  void ImportSelection(const std::string& selection) {
    for (const std::string& path : MatchingFiles(selection)) ImportFile(path);
  }

  void Finish() {
    if (Imported > 0 && !options_.ShowOnly) context_.server.ControlFlush();
    context_.out.WriteLine("# Recognized  : " + std::to_string(Recognized));
    context_.out.WriteLine("# Imported/New: " + std::to_string(Imported));
    context_.out.WriteLine(
        " Please look for warnings in your Quorbel-Log if you want to know if your articles "
        "could be import.");
  }

  const ImportOptions& options() const { return options_; }

 private:
  // Each message goes on before the next is read, so memory holds the one
  // file and the one message, however many messages the file has.
  void ImportFile(const std::string& path) {
    TMessagefile file(path, 'r');
    file.StrictFromLines = options_.StrictFromLines;
    if (options_.PlainText) file.MessageKind = TMessageKind::mkPlainText;
    if (file.MessageKind == TMessageKind::mkNone) return;
    std::string message;
    while (!file.AtEnd()) {
      file.NextMessage(message);
      if (!message.empty()) HandOverMessage(message);
    }
  }

  void HandOverMessage(std::string& message) {
    if (message.empty()) return;
    ++Recognized;
    // Without the empty line after the header there is no article to take.
    if (message.find("\r\n\r\n") != std::string::npos) {
      if (options_.ShowOnly) {
        context_.out.WriteLine("### IMPORT ###");
        context_.out.WriteLine(message);
      } else if (context_.server.NewsImport(
                     message, options_.ImportGroups,
                     {.ignore_history = options_.IgnoreHistory, .only_existing = options_.OnlyExisting})) {
        ++Imported;
      }
    }
    message.clear();
  }

  CommandContext& context_;
  const ImportOptions options_;
  int32_t Recognized = 0;
  int32_t Imported = 0;
};

}  // namespace

void ImportCommand(CommandContext& context) {
  ImportRun run(context, ScanImportOptions(context.args));
  for (const std::string& selection : run.options().FileSelections) run.ImportSelection(selection);
  run.Finish();
}

}  // namespace tarnvel
