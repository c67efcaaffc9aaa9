// The import command against the fake server: the summary it prints, how
// the fake logs a NewsImport call, and message files to import.
#pragma once

#include <string>
#include <vector>

#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace tarnvel::testing {

inline std::string Summary(int recognized, int imported) {
  return "# Recognized  : " + std::to_string(recognized) +
         "\r\n# Imported/New: " + std::to_string(imported) +
         "\r\n Please look for warnings in your Quorbel-Log if you want to know if your "
         "articles could be import.\r\n";
}

// How the fake's log shows one NewsImport call.
inline std::string ImportCall(const std::string& text, const std::string& groups = "",
                              bool ignore_history = false, bool only_existing = false) {
  return "NewsImport(\"" + text + "\", \"" + groups + "\", " + (ignore_history ? "true" : "false") +
         ", " + (only_existing ? "true" : "false") + ")";
}

// A message with a header and a body, as a single-message file holds it
// (LF line ends) and as the splitter hands it on (CR LF).
inline std::string MessageFile(const std::string& subject) {
  return "Subject: " + subject + "\n\nbody of " + subject + "\n";
}
inline std::string Message(const std::string& subject) {
  return "Subject: " + subject + "\r\n\r\nbody of " + subject + "\r\n";
}

inline const std::string kSeparator = "From someone@example.invalid Sat Jan  1 00:00:00 2000\n";

class ImportCommandTest : public CommandTest {
 protected:
  void SetUp() override { server_.Returns("NewsImport", Variant(true)); }

  void Import(std::vector<std::string> args) {
    args.insert(args.begin(), "import");
    Run(args, ImportCommand);
  }

  std::vector<std::string> ImportCalls() const { return server_.LogOf("NewsImport"); }
  size_t FlushCount() const { return server_.LogOf("ControlFlush").size(); }

  // An mbox file with one message per subject.
  void WriteMbox(const std::string& name, const std::vector<std::string>& subjects) {
    std::string bytes;
    for (const std::string& subject : subjects) bytes += kSeparator + MessageFile(subject);
    dir_.Write(name, bytes);
  }

  TempDir dir_;
};

}  // namespace tarnvel::testing
