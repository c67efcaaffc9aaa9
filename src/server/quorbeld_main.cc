// quorbeld: the Quorbel news server. Opens the store, listens on its Unix
// socket and serves automation calls until SIGTERM.
//
//   quorbeld [--store DIR] [--socket PATH] [--foreground] [--spin MICROSECONDS] [--pin]
//
// The data directory holds store.db (SQLite, WAL), quorbeld.log, the score
// file, quorbeld.pid while the server runs, and quorbeld.lock.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "automation/cpu_affinity.h"
#include "automation/default_paths.h"
#include "automation/unix_socket.h"
#include "base/convert.h"
#include "server/quorbel_server.h"
#include "server/socket_loop.h"

namespace tarnvel {
namespace {

// Spinning after an answer did not raise the calls per second in rpc_bench
// (the client's read spin does that); off unless asked for.
constexpr int kDefaultSpinMicros = 0;

struct Options {
  std::filesystem::path store;
  std::filesystem::path socket;
  bool foreground = false;
  int spin_micros = kDefaultSpinMicros;
  bool pin = false;  // stay on the CPU it starts on; its clients follow it there
};

void Usage() {
  std::fputs("usage: quorbeld [--store DIR] [--socket PATH] [--foreground]"
             " [--spin MICROSECONDS] [--pin]\n", stderr);
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool has_value = i + 1 < argc;
    if (word == "--store" && has_value) {
      options.store = argv[++i];
    } else if (word == "--socket" && has_value) {
      options.socket = argv[++i];
    } else if (word == "--spin" && has_value) {
      const std::optional<int32_t> micros = TryStrToInt(argv[++i]);
      if (!micros || *micros < 0) return std::nullopt;
      options.spin_micros = *micros;
    } else if (word == "--pin") {
      options.pin = true;
    } else if (word == "--foreground") {
      options.foreground = true;
    } else {
      return std::nullopt;
    }
  }
  if (options.store.empty()) options.store = DefaultDataDir();
  if (options.socket.empty()) options.socket = DefaultSocketPath();
  options.store = std::filesystem::absolute(options.store);
  options.socket = std::filesystem::absolute(options.socket);
  return options;
}

// One server per store and per socket: a second one started at the same
// time stops here, before it could touch the first one's socket.
UniqueFd LockFile(const std::filesystem::path& file) {
  UniqueFd fd(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.valid() && flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.Reset();
  return fd;
}

// Tells the process that started a detached server how the start went.
class StartReport {
 public:
  explicit StartReport(int fd) : fd_(fd) {}
  void Fail(const std::string& message) {
    if (fd_.valid()) {
      const ssize_t n = write(fd_.get(), message.data(), message.size());
      (void)n;
    } else {
      std::fprintf(stderr, "quorbeld: %s\n", message.c_str());
    }
  }
  void Ready() {
    if (fd_.valid()) {
      const ssize_t n = write(fd_.get(), kReady, 1);
      (void)n;
    }
    fd_.Reset();
  }
  static constexpr char kReady[] = "R";

 private:
  UniqueFd fd_;
};

// Leaves the caller: the caller's process waits on a pipe until the server
// is ready or has failed, and ends with 0 or 1; the server goes on in a new
// session. Returns the write end of that pipe (-1 in the foreground).
int Detach() {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child > 0) {
    close(pipe_fds[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
    if (message == StartReport::kReady) _exit(0);
    if (message.empty()) message = "the server ended while starting";
    std::fprintf(stderr, "quorbeld: %s\n", message.c_str());
    _exit(1);
  }
  close(pipe_fds[0]);
  setsid();
  return pipe_fds[1];
}

void CloseInheritedFiles() {
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    const long max_fd = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < max_fd; ++fd) close(static_cast<int>(fd));
  }
}

void StreamsToNull() {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) return;
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  if (null > STDERR_FILENO) close(null);
}

int Run(const Options& options) {
  umask(077);
  // A detached server keeps nothing its starter had open (a pipe to a
  // caller's output would stay open as long as the server runs).
  if (!options.foreground) CloseInheritedFiles();
  StartReport report(options.foreground ? -1 : Detach());
  if (options.pin && !PinToCpu(sched_getcpu())) {
    report.Fail("cannot keep to one CPU");
    return 1;
  }
  if (!MakePrivateDir(options.store)) {
    report.Fail("cannot create the data directory " + options.store.string());
    return 1;
  }
  if (!MakePrivateDir(options.socket.parent_path())) {
    report.Fail("cannot create the socket directory " + options.socket.parent_path().string());
    return 1;
  }
  const UniqueFd store_lock = LockFile(options.store / "quorbeld.lock");
  const UniqueFd socket_lock = LockFile(options.socket.string() + ".lock");
  if (!store_lock.valid() || !socket_lock.valid()) {
    report.Fail("another server runs on this store or socket");
    return 1;
  }

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const UniqueFd signals(signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK));

  try {
    QuorbelServer server(options.store);
    const UniqueFd listener = ListenUnix(options.socket);
    if (!listener.valid()) {
      report.Fail("cannot listen on " + options.socket.string() + ": " + std::strerror(errno));
      return 1;
    }
    // The lock files are ours now; the pid file says which process to stop.
    const std::filesystem::path pid_file = options.store / "quorbeld.pid";
    {
      const std::string pid = std::to_string(getpid()) + "\n";
      const UniqueFd fd(open(pid_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      if (fd.valid() && write(fd.get(), pid.data(), pid.size()) < 0) {
      }
    }
    server.log().Log("Started on " + options.socket.string() + ", store " +
                     options.store.string());
    report.Ready();
    if (!options.foreground) StreamsToNull();

    ServeConnections(server, listener.get(), signals.get(),
                     LoopOptions{std::chrono::microseconds(options.spin_micros)});

    // The socket lock guarantees the socket file is still the one bound here.
    unlink(options.socket.c_str());
    unlink(pid_file.c_str());
    server.log().Log("Stopped");
  } catch (const std::exception& error) {
    report.Fail(error.what());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tarnvel

int main(int argc, char** argv) {
  const std::optional<tarnvel::Options> options = tarnvel::ParseOptions(argc, argv);
  if (!options) {
    tarnvel::Usage();
    return 2;
  }
  return tarnvel::Run(*options);
}
