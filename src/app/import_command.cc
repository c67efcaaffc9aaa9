#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/file_mask.h"
#include "app/import_options.h"
#include "app/import_progress.h"
#include "app/import_warnings.h"
#include "msgfile/input_bytes.h"
#include "msgfile/message_file.h"

namespace tarnvel {
namespace {

// One run of the import: its options and the two counts it reports.
class ImportRun {
 public:
  ImportRun(CommandContext& context, ImportOptions options)
      : context_(context), options_(std::move(options)), progress_(context.err) {}

  void ImportSelection(const std::string& selection) {
    if (selection == kStandardInputSelection) {
      ImportStandardInput();
      return;
    }
    const std::vector<std::string> paths = MatchingFiles(selection);
    if (paths.empty()) progress_.Warn(NoMatchWarning(selection));
    for (const std::string& path : paths) ImportFile(path);
  }

  void Finish() {
    progress_.Clear();
    if (Imported > 0 && !options_.ShowOnly) context_.server.ControlFlush();
    context_.out.WriteLine("# Recognized  : " + std::to_string(Recognized));
    context_.out.WriteLine("# Imported/New: " + std::to_string(Imported));
    context_.out.WriteLine(
        " Please look for warnings in your Quorbel-Log if you want to know if your articles "
        "could be import.");
  }

  const ImportOptions& options() const { return options_; }

 private:
  void ImportFile(const std::string& path) {
    TMessagefile file(path, 'r');
    ImportMessages(file);
  }

  void ImportStandardInput() {
    TMessagefile file(InputBytes::StandardInput(), 'r');
    ImportMessages(file);
  }

  // Each message goes on before the next is read, so memory holds the one
  // message and a window of the file, however large the file is.
  void ImportMessages(TMessagefile& file) {
    file.StrictFromLines = options_.StrictFromLines;
    if (options_.PlainText) file.MessageKind = TMessageKind::mkPlainText;
    if (file.MessageKind == TMessageKind::mkNone) {
      progress_.Warn(NothingReadableWarning(file.FileName()));
      return;
    }
    const InputBytes& input = file.Reader().Input();
    progress_.StartInput(file.FileName(), input.RawSize());
    InputTally tally;
    std::string message;
    while (!file.AtEnd()) {
      file.NextMessage(message);
      if (message.empty()) continue;
      tally.Note(message, file.LfOnly());
      // Shown messages on the same terminal would run into the status line.
      if (options_.ShowOnly && context_.out.IsTerminal()) progress_.Clear();
      HandOverMessage(message);
      progress_.Update(input.RawBytesRead(), Recognized, Imported);
    }
    if (const auto warning = tally.Warning(file.FileName())) progress_.Warn(*warning);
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
  ImportProgress progress_;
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
