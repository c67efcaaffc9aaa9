/*
 * Runs private quorbeld processes and program directories for tests. A `ServerProcess` keeps its
 * temporary directory behind a shared_ptr, so one made from an earlier process reuses that store,
 * socket and log, and the directory goes only with the last of them. `Start` spawns the daemon in
 * its own session and polls the socket until it connects; `StopChild` signals and reaps, and the
 * destructor kills with SIGKILL. `WaitForExit` watches a process that is not our child through
 * kill and /proc.
 */
#include "support/server_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "sys/unix_socket.h"

namespace tarnvel::testing {

// QUORBELD_PATH comes from the build; the bare fallback goes to execv, which does not search PATH,
// so it is taken relative to the current directory.
std::filesystem::path QuorbeldPath() {
#ifdef QUORBELD_PATH
  return QUORBELD_PATH;
#else
  return "quorbeld";
#endif
}

ServerProcess::ServerProcess(std::vector<std::string> extra_args, std::filesystem::path quorbeld)
    : dir_(std::make_shared<TempDir>()),
      quorbeld_(std::move(quorbeld)),
      extra_args_(std::move(extra_args)),
      store_(dir_->path() / "store"),
      socket_(dir_->path() / "quorbeld.sock"),
      log_(dir_->path() / "quorbeld.out") {
  Start();
}

// The unused int only picks this constructor apart from the deleted copy constructor; sharing
// `dir_` keeps the directory alive for both.
ServerProcess::ServerProcess(const ServerProcess& earlier, int)
    : dir_(earlier.dir_),
      quorbeld_(earlier.quorbeld_),
      extra_args_(earlier.extra_args_),
      store_(earlier.store_),
      socket_(earlier.socket_),
      log_(earlier.log_) {
  Start();
}

void ServerProcess::Start() {
  std::vector<std::string> words = {quorbeld_.string(), "--foreground", "--store",
                                    store_.string(), "--socket", socket_.string()};
  // Extra arguments come after the fixed ones.
  words.insert(words.end(), extra_args_.begin(), extra_args_.end());
  pid_ = SpawnInSession(std::move(words), log_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // A successful connect is the readiness signal; the connection is dropped at once.
    if (ConnectUnix(socket_).valid()) return;
    int status;
    // The child already ended and this waitpid reaped it, so `pid_` is cleared to keep a later
    // Stop from signalling or waiting on that pid.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("quorbeld ended at start; see " + log_.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A throwing constructor gets no destructor call, so the child is killed and reaped here before
  // throwing.
  Stop(SIGKILL);
  throw std::runtime_error("quorbeld did not answer in time");
}

int ServerProcess::Stop(int signal) { return StopChild(pid_, signal); }

pid_t SpawnInSession(std::vector<std::string> words, const std::filesystem::path& log) {
  std::vector<char*> argv;
  // The pointers refer into `words`, which this function owns, so they stay valid through execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A new session detaches the daemon from the test runner's terminal and process group.
    setsid();
    const int null = open("/dev/null", O_RDONLY);
    // Appending lets a server restarted on the same log add to what the earlier one wrote.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // Closes every descriptor from 3 up, so the child keeps only standard input, output and error.
    syscall(SYS_close_range, 3U, ~0U, 0U);
    execv(argv[0], argv.data());
    // Reached only when execv fails; `_exit` skips the forked copy's exit handlers, and `Start`
    // sees the exit through waitpid.
    _exit(127);
  }
  return pid;
}

int StopChild(pid_t& pid, int signal) {
  if (pid < 0) return 0;
  kill(pid, signal);
  int status = 0;
  // Retries only on EINTR; any other error ends the loop.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Cleared so a second Stop, such as the destructor's after an explicit one, does nothing.
  pid = -1;
  return status;
}

ServerProcess::~ServerProcess() { Stop(SIGKILL); }

ProgramDir::ProgramDir() = default;

void ProgramDir::WriteRegistration(const std::string& text) const {
  std::ofstream(path() / "automation.ini", std::ios::binary) << text;
}

void ProgramDir::Register(const std::filesystem::path& socket, const std::string& server) const {
  // A socket /s/q.sock with no server gives "[Quorbel.App]\nSocket=/s/q.sock\n".
  std::string text = "[Quorbel.App]\nSocket=" + socket.string() + "\n";
  if (!server.empty()) text += "Server=" + server + "\n";
  WriteRegistration(text);
}

std::filesystem::path ProgramDir::CopyProgram(const std::filesystem::path& program) const {
  const std::filesystem::path copy = path() / program.filename();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  // Mode 0755, so the copy can be run whatever mode the source had.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return copy;
}

bool WaitForExit(pid_t pid, double seconds) {
  // Seconds become microseconds, so 0.5 gives 500000.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
  const std::filesystem::path stat_file = "/proc/" + std::to_string(pid) + "/stat";
  while (std::chrono::steady_clock::now() < deadline) {
    // Signal 0 only probes; ESRCH means no such process, while EPERM means it exists and polling
    // goes on.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    // Ended but not yet reaped by whoever adopted it.
    std::string stat_line;
    std::getline(std::ifstream(stat_file), stat_line);
    // The state follows the last ')' because the command name in parentheses may contain spaces or
    // ')'; it sits two characters later, after the space. An unreadable file leaves the line empty
    // and polling goes on.
    const size_t paren = stat_line.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat_line.size() && stat_line[paren + 2] == 'Z')
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace tarnvel::testing
