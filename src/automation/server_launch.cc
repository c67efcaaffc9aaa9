#include "automation/server_launch.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sys/process.h"

namespace tarnvel {
namespace {

// Runs in the grandchild between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecDetached(char* const* argv) {
  StreamsToNull();
  // Nothing of the caller's stays open in the server.
  CloseInheritedFiles();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  execv(argv[0], argv);
  _exit(127);
}

}  // namespace

bool LaunchDetached(const std::vector<std::string>& command) {
  if (command.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The middle process leads a new session and leaves at once, so the
    // server is re-parented to init and never becomes the caller's zombie.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) ExecDetached(argv.data());
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tarnvel
