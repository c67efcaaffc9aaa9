// Where the running program lies, and the files found beside it.
#pragma once

#include <string>

namespace tarnvel {

struct ProgramPath {
  std::string path;  // the executable's real path

  // The running executable (its real path, links resolved).
  static ProgramPath Current();

  // Up to and including the last "/".
  std::string Directory() const;
  // The file name without its directory.
  std::string FileName() const;
  // The path with its extension (from the last "." of the file name on)
  // replaced by ".dat"; a name without one gets ".dat" appended.
  std::string HelpFilePath() const;
  // "quorbel.ini" in the program's directory.
  std::string IniFilePath() const;
};

}  // namespace tarnvel
