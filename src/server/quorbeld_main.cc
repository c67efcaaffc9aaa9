// quorbeld: the Quorbel news server. Opens the store, listens on its Unix
// socket and serves automation calls until SIGTERM.
//
//   quorbeld [--store DIR] [--socket PATH] [--foreground] [--spin MICROSECONDS] [--pin]
//            [--max-article-size BYTES]
//            [--nntp [ADDRESS:]PORT [--nntp-clients N] [--nntp-timeout SECONDS]]
//   quorbeld --version | --help
//
// A listening socket handed over by a service manager is served instead of
// one bound here (see listen_sockets.h).
//
// The data directory holds store.db (SQLite, WAL), quorbeld.log, the score
// file, quorbeld.pid while the server runs, and quorbeld.lock.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/convert.h"
#include "server/daemon.h"
#include "server/listen_sockets.h"
#include "server/logger.h"
#include "server/nntp/service.h"
#include "server/quorbel_server.h"
#include "server/quorbeld_words.h"
#include "server/socket_loop.h"
#include "sys/cpu_affinity.h"
#include "sys/default_paths.h"
#include "sys/lock_file.h"
#include "sys/process.h"
#include "sys/unix_socket.h"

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
  bool socket_given = false;
  ServerLimits limits;
  std::optional<NntpOptions> nntp;  // the news service, when asked for
};

// The largest article a server may be set to take: answers must stay
// within what a client reads.
constexpr int64_t kLargestArticleSetting = int64_t{1} << 29;

void Usage() { std::fputs(kQuorbeldUsage, stderr); }

// A whole number from 1 up, for the limits of the news service.
std::optional<int32_t> PositiveCount(const char* text) {
  const std::optional<int32_t> value = TryStrToInt(text);
  if (!value || *value < 1) return std::nullopt;
  return value;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  NntpOptions nntp;
  bool nntp_limits = false;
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
    } else if (word == "--max-article-size" && has_value) {
      const std::optional<int64_t> bytes = TryStrToInt64(argv[++i]);
      if (!bytes || *bytes < 1 || *bytes > kLargestArticleSetting) return std::nullopt;
      options.limits.max_article_size = static_cast<size_t>(*bytes);
    } else if (word == "--nntp" && has_value) {
      std::optional<ListenAddresses> where = ParseListenAddress(argv[++i]);
      if (!where) return std::nullopt;
      nntp.listen = std::move(*where);
      options.nntp = nntp;
    } else if (word == "--nntp-clients" && has_value) {
      const std::optional<int32_t> clients = PositiveCount(argv[++i]);
      if (!clients) return std::nullopt;
      nntp.max_clients = static_cast<size_t>(*clients);
      nntp_limits = true;
    } else if (word == "--nntp-timeout" && has_value) {
      const std::optional<int32_t> seconds = PositiveCount(argv[++i]);
      if (!seconds) return std::nullopt;
      nntp.idle_timeout = std::chrono::seconds(*seconds);
      nntp_limits = true;
    } else if (word == "--pin") {
      options.pin = true;
    } else if (word == "--foreground") {
      options.foreground = true;
    } else {
      return std::nullopt;
    }
  }
  // The limits count wherever they stand on the line; alone they mean nothing.
  if (options.nntp) {
    nntp.listen = options.nntp->listen;
    options.nntp = nntp;
  } else if (nntp_limits) {
    return std::nullopt;
  }
  options.socket_given = !options.socket.empty();
  if (options.store.empty()) options.store = DefaultDataDir();
  if (options.socket.empty()) options.socket = DefaultSocketPath();
  options.store = std::filesystem::absolute(options.store);
  options.socket = std::filesystem::absolute(options.socket);
  return options;
}

// One server per socket: a second one started at the same time stops here,
// before it could touch the first one's socket. (The data directory holds
// its own lock for one server per store.)
UniqueFd LockSocket(const std::filesystem::path& socket) {
  return TryLockFile(socket.string() + ".lock");
}

// A start that fails tells whoever waits for it, and the log of the store
// when that is ours to write to (a server started by a client has its
// standard error on /dev/null, so the log is where the reason stays).
int StartFailed(const Options& options, StartReport& report, const std::string& message) {
  report.Fail(message);
  if (IsPrivateDir(options.store))
    Logger(options.store / "quorbeld.log").Log("Start failed: " + message);
  return 1;
}

// Everything after the start report is set up: the failure goes to it.
// `handed` holds the socket a service manager handed over, if any: it is
// checked and served instead of one bound here, and left in place at the end.
int Serve(const Options& options, std::vector<UniqueFd> handed, StartReport& report) {
  if (options.pin && !PinToCpu(sched_getcpu()))
    return StartFailed(options, report, "cannot keep to one CPU");
  const bool activated = !handed.empty();
  HandedListener listener;
  UniqueFd socket_lock;
  if (activated) {
    listener = CheckHandedSockets(std::move(handed), options.socket_given ? options.socket : "");
  } else {
    listener.path = options.socket;
    MakeSocketDir(options.socket.parent_path());
    socket_lock = LockSocket(options.socket);
    if (!socket_lock.valid())
      return StartFailed(options, report,
                         "another server runs on the socket " + options.socket.string());
  }
  const UniqueFd signals = BlockStopSignals();

  QuorbelServer server(options.store, options.limits);
  if (!activated) listener.fd = ListenUnix(options.socket);
  if (!listener.fd.valid())
    return StartFailed(options, report,
                       "cannot listen on " + options.socket.string() + ": " + std::strerror(errno));
  std::unique_ptr<NntpService> news;
  if (options.nntp) news = std::make_unique<NntpService>(server, *options.nntp);
  {
    // The locks are ours now; the pid file says which process to stop.
    const PidFile pid_file(options.store / "quorbeld.pid");
    const std::string started = "Started on " + listener.path.string() +
                                (activated ? " (handed over)" : "") + ", store " +
                                options.store.string();
    server.log().Log(started);
    if (news) server.log().Log("NNTP service on " + news->Describe());
    report.Ready();
    NotifyReady(started);
    if (!options.foreground) StreamsToNull();

    ServeConnections(server, listener.fd.get(), signals.get(),
                     LoopOptions{std::chrono::microseconds(options.spin_micros), news.get()});

    NotifyStopping();
    // The socket lock guarantees the socket file is still the one bound
    // here; a handed socket belongs to the service manager.
    if (!activated) unlink(options.socket.c_str());
  }
  server.log().Log("Stopped");
  return 0;
}

int Run(Options options) {
  umask(077);
  // A service manager that hands over the socket watches the process it
  // started: the server stays in the foreground.
  std::vector<UniqueFd> handed = TakeHandedSockets();
  if (!handed.empty()) options.foreground = true;
  // A detached server keeps nothing its starter had open (a pipe to a
  // caller's output would stay open as long as the server runs).
  if (!options.foreground) CloseInheritedFiles();
  StartReport report = options.foreground ? StartReport() : Detach();
  try {
    return Serve(options, std::move(handed), report);
  } catch (const std::exception& error) {
    return StartFailed(options, report, error.what());
  }
}

}  // namespace
}  // namespace tarnvel

int main(int argc, char** argv) {
  if (const std::optional<int> answered = tarnvel::AnswerConventionalWord(argc, argv))
    return *answered;
  const std::optional<tarnvel::Options> options = tarnvel::ParseOptions(argc, argv);
  if (!options) {
    tarnvel::Usage();
    return 2;
  }
  return tarnvel::Run(*options);
}
