/*
 * Walks arguments 2 to the last once. Each exact option sets its field, and anything else becomes
 * a file selection.
 */
#include "app/import_options.h"

namespace tarnvel {

ImportOptions ScanImportOptions(const Arguments& args) {
  ImportOptions options;
  for (int i = 2; i <= args.ParamCount(); ++i) {
    const std::string& arg = args.ParamStr(i);
    if (arg == "-ih") {
      options.IgnoreHistory = true;
    } else if (arg == "-fa") {
      options.StrictFromLines = true;
    } else if (arg == "-na") {
      options.OnlyExisting = true;
    } else if (arg.starts_with("-go")) {
      // The rest after "-go" is taken, cut to kMaxImportGroupsLength characters; "-go" alone gives
      // an empty string and "-goa.b" gives "a.b".
      options.ImportGroups = arg.substr(3, kMaxImportGroupsLength);
    } else if (arg == "-t") {
      options.ShowOnly = true;
    } else if (arg == "-x") {
      options.PlainText = true;
    } else {
      options.FileSelections.push_back(arg);
    }
  }
  return options;
}

}  // namespace tarnvel
