// The command line as the commands read it: argument 1 is the command word,
// arguments 2 and up belong to the command.
#pragma once

#include <string>
#include <vector>

namespace tarnvel {

class Arguments {
 public:
  // `args` without the program's own name. Empty arguments stand for a
  // pair of double quotes alone and yield no argument.
  explicit Arguments(const std::vector<std::string>& args);
  static Arguments FromArgv(int argc, const char* const* argv);

  int ParamCount() const { return static_cast<int>(args_.size()); }
  // Argument n, counted from 1; empty when there is no such argument.
  const std::string& ParamStr(int n) const;

 private:
  std::vector<std::string> args_;
};

}  // namespace tarnvel
