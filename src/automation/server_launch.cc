#include "automation/server_launch.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "sys/process.h"

namespace tarnvel {
namespace {

constexpr size_t kKeptOutput = 4096;

// Runs in the grandchild between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecDetached(char* const* argv, int error_output) {
  StreamsToNull();
  dup2(error_output, STDERR_FILENO);
  // Nothing else of the caller's stays open in the server.
  CloseInheritedFiles();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  execv(argv[0], argv);
  _exit(127);
}

}  // namespace

bool LaunchedServer::WaitForEnd(std::chrono::milliseconds timeout) {
  if (ended_) return true;
  pollfd entry{error_output_.get(), POLLIN, 0};
  const int ready = poll(&entry, 1, static_cast<int>(timeout.count()));
  if (ready < 0 && errno != EINTR) ended_ = true;
  if (ready <= 0) return ended_;
  char buffer[1024];
  const ssize_t n = read(error_output_.get(), buffer, sizeof buffer);
  if (n > 0) {
    if (output_.size() < kKeptOutput)
      output_.append(buffer, std::min(static_cast<size_t>(n), kKeptOutput - output_.size()));
  } else if (n == 0 || errno != EINTR) {
    ended_ = true;
    error_output_.Reset();
  }
  return ended_;
}

std::optional<LaunchedServer> LaunchDetached(const std::vector<std::string>& command) {
  if (command.empty()) return std::nullopt;
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd error_output(error_pipe[0]);
  UniqueFd server_end(error_pipe[1]);

  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The middle process leads a new session and leaves at once, so the
    // server is re-parented to init and never becomes the caller's zombie.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) ExecDetached(argv.data(), server_end.get());
    _exit(grandchild < 0 ? 1 : 0);
  }
  server_end.Reset();  // only the server holds it now
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return LaunchedServer(std::move(error_output));
}

}  // namespace tarnvel
