/*
 * Holds the command-line arguments with empty ones dropped, so ParamStr numbering counts only
 * non-empty arguments.
 */
#include "app/arguments.h"

namespace tarnvel {

Arguments::Arguments(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (!arg.empty()) args_.push_back(arg);
  }
}

Arguments Arguments::FromArgv(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Arguments(args);
}

const std::string& Arguments::ParamStr(int n) const {
  static const std::string kEmpty;
  // An out-of-range n, including 0, yields a static empty string whose reference stays valid.
  if (n < 1 || n > ParamCount()) return kEmpty;
  return args_[static_cast<size_t>(n - 1)];
}

}  // namespace tarnvel
