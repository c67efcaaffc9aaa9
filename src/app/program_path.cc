/*
 * Finds the running executable through /proc/self/exe and derives from its path the directory, the
 * file name, and the help and INI files beside it.
 */
#include "app/program_path.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace tarnvel {

ProgramPath ProgramPath::Current() {
  std::unique_ptr<char, decltype(&std::free)> real(realpath("/proc/self/exe", nullptr), &std::free);
  // When realpath fails the path is just "tarnvel", so Directory is empty and the derived paths
  // are relative.
  return ProgramPath{real ? std::string(real.get()) : std::string("tarnvel")};
}

std::string ProgramPath::Directory() const {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramPath::FileName() const { return path.substr(Directory().size()); }

std::string ProgramPath::HelpFilePath() const {
  const size_t name_start = Directory().size();
  const size_t dot = path.rfind('.');
  // A dot that lies only in the directory part is ignored, so "/opt/a.b/tarnvel" gives
  // "/opt/a.b/tarnvel.dat".
  if (dot == std::string::npos || dot < name_start) return path + ".dat";
  return path.substr(0, dot) + ".dat";
}

std::string ProgramPath::IniFilePath() const { return Directory() + "quorbel.ini"; }

}  // namespace tarnvel
