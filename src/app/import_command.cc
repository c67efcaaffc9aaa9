#include <cstdint>
#include <deque>
#include <optional>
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

// Imports in flight at most, by count and by bytes: enough that the server
// finds a long run of them at hand to commit together, few enough that
// memory stays flat.
constexpr size_t kImportsInFlight = 256;
constexpr size_t kImportBytesInFlight = 8 << 20;

// One run of the import: its options and the two counts it reports.
class ImportRun {
 public:
  ImportRun(CommandContext& context, ImportOptions options)
      : context_(context), options_(std::move(options)), progress_(context.err) {}
  // After a failure the answers still on their way are not waited for.
  ~ImportRun() {
    if (context_.server.Posted() > 0) context_.server.DropAnswers();
  }
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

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
    // A failure of any import is raised here at the latest: no summary, no flush.
    while (context_.server.Posted() > 0) TakeAnswer();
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
      } else {
        Send(std::move(message));
      }
    }
    message.clear();
  }

  // Each message goes to the server as soon as it is read. With a server
  // that refuses every call after a failed one, several are in flight, and
  // the server commits the ones it has at hand together; the outcome is
  // that of one call after another: after a failure nothing later is
  // stored, and the failure is raised when its answer is taken. An older
  // server gets one call after another.
  void Send(std::string message) {
    QuorbelCalls& server = context_.server;
    const QuorbelCalls::ImportFlags flags{.ignore_history = options_.IgnoreHistory,
                                          .only_existing = options_.OnlyExisting};
    if (!in_flight_) in_flight_ = server.ControlHaltOnError(true);
    if (!*in_flight_) {
      if (server.NewsImport(message, options_.ImportGroups, flags)) ++Imported;
      return;
    }
    sizes_.push_back(message.size());
    bytes_in_flight_ += message.size();
    server.PostNewsImport(std::move(message), options_.ImportGroups, flags);
    while (server.Posted() >= kImportsInFlight ||
           (server.Posted() > 1 && bytes_in_flight_ > kImportBytesInFlight))
      TakeAnswer();
  }

  void TakeAnswer() {
    bytes_in_flight_ -= sizes_.front();
    sizes_.pop_front();
    if (context_.server.TakeBoolean()) ++Imported;
  }

  CommandContext& context_;
  const ImportOptions options_;
  ImportProgress progress_;
  // Whether imports go in flight; unknown until the first import.
  std::optional<bool> in_flight_;
  std::deque<size_t> sizes_;  // of the imports in flight, oldest first
  size_t bytes_in_flight_ = 0;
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
