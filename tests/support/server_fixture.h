// Running a private quorbeld for a test: its own store and socket in a
// temporary directory, started in its own session with its output in a log
// file, stopped and reaped when the fixture goes. Also program directories
// holding a registration (automation.ini) that points at such a server.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnvel::testing {

// The quorbeld of this build.
std::filesystem::path QuorbeldPath();

class ServerProcess {
 public:
  // Starts `quorbeld --foreground --store <tmp>/store --socket <tmp>/quorbeld.sock`
  // plus `extra_args` and waits (up to 10 s) until it accepts connections.
  // Throws std::runtime_error when it does not come up.
  explicit ServerProcess(std::vector<std::string> extra_args = {},
                         std::filesystem::path quorbeld = QuorbeldPath());
  // A server on the store and socket of an earlier one (after a Kill).
  ServerProcess(const ServerProcess& earlier, int);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::filesystem::path& socket_path() const { return socket_; }
  const std::filesystem::path& store_dir() const { return store_; }
  const std::filesystem::path& log_path() const { return log_; }
  pid_t pid() const { return pid_; }

  // Sends `signal` and waits for the process to end; returns its wait status.
  int Stop(int signal);

 private:
  void Start();

  std::shared_ptr<TempDir> dir_;
  std::filesystem::path quorbeld_;
  std::vector<std::string> extra_args_;
  std::filesystem::path store_;
  std::filesystem::path socket_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

// A directory that stands for a program's own directory: it holds
// automation.ini and whatever programs are copied into it.
class ProgramDir {
 public:
  ProgramDir();
  const std::filesystem::path& path() const { return dir_.path(); }

  // Writes automation.ini with the given text.
  void WriteRegistration(const std::string& text) const;
  // Writes a registration of Quorbel.App with `socket` and, when not empty,
  // the start command `server`.
  void Register(const std::filesystem::path& socket, const std::string& server = "") const;
  // Copies a program into the directory (a copy, not a symlink: a program
  // that finds its directory from /proc/self/exe would resolve a link back
  // to the build tree). Returns the copy's path.
  std::filesystem::path CopyProgram(const std::filesystem::path& program) const;

 private:
  TempDir dir_;
};

// Starts `words` (the program first) in a session of its own, with standard
// input from /dev/null, its output appended to `log` and none of our other
// descriptors, so it holds nothing of the test runner open. Returns its pid.
pid_t SpawnInSession(std::vector<std::string> words, const std::filesystem::path& log);

// Sends `signal` to our child `pid` and reaps it; returns its wait status
// (0 when `pid` is -1). Sets `pid` to -1.
int StopChild(pid_t& pid, int signal);

// Waits until nothing answers at `socket` and the process `pid` (not a child
// of ours) is gone; false after `seconds`.
bool WaitForExit(pid_t pid, double seconds);

}  // namespace tarnvel::testing
