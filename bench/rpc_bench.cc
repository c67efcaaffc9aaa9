// Round trips per second of NewsArtText for 3 KB articles against a private
// quorbeld, next to a bare Unix-socket round trip that moves the same request
// and reply sizes, measured in the same run. Prints both and their ratio,
// with and without the client's read spin and the server's poll spin.
//
//   rpc_bench [calls]
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "automation/remote_object.h"
#include "sys/unix_socket.h"
#include "rpc/wire.h"

namespace tarnvel {
namespace {

constexpr int kArticles = 100;
constexpr size_t kArticleSize = 3 * 1024;

struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

std::string TempDir() {
  char name[] = "/tmp/rpc-bench-XXXXXX";
  if (mkdtemp(name) == nullptr) std::exit(1);
  return name;
}

void StartServer(Child& child, const std::string& dir, const std::string& tag, int spin_micros) {
  const std::string store = dir + "/store-" + tag;
  const std::string socket = dir + "/" + tag + ".sock";
  const std::string spin = std::to_string(spin_micros);
  child.pid = fork();
  if (child.pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(QUORBELD_PATH, "quorbeld", "--foreground", "--store", store.c_str(), "--socket",
          socket.c_str(), "--spin", spin.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 1000 && !ConnectUnix(socket).valid(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string Article(int i) {
  std::string text = "Message-ID: <" + std::to_string(i) + "@bench>\r\nNewsgroups: bench\r\n"
                     "Subject: article " + std::to_string(i) + "\r\n\r\n";
  while (text.size() + 72 < kArticleSize) text += std::string(70, 'a' + i % 26) + "\r\n";
  text.resize(kArticleSize - 2, 'z');
  return text + "\r\n";
}

// NewsArtText calls on one connection.
class RpcClient {
 public:
  RpcClient(const std::string& socket, ReadSpin spin) : app_(ConnectUnix(socket), spin) {
    Variant name = "bench";
    handle_ = app_.Call("NewsGrpOpen", {Arg::Ref(name)});
  }
  // Seconds for `calls` round trips.
  double Run(int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
      bytes_ += app_.Call("NewsArtText", {Arg::Ref(handle_), Arg::Val(1 + i % kArticles)})
                    .AsString()
                    .size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  RemoteObject app_;
  Variant handle_;
  size_t bytes_ = 0;
};

// A peer that answers every `request_size` bytes with `reply_size` bytes.
void EchoPeer(int fd, size_t request_size, size_t reply_size) {
  std::vector<char> request(request_size), reply(reply_size, 'r');
  for (;;) {
    size_t got = 0;
    while (got < request_size) {
      const ssize_t n = read(fd, request.data() + got, request_size - got);
      if (n <= 0) _exit(0);
      got += static_cast<size_t>(n);
    }
    if (!WriteAll(fd, reply.data(), reply.size())) _exit(0);
  }
}

// Where the two ends of a round trip run. The kernel decides this by itself
// and round trips differ by a factor of ten between one core and two (a
// wake-up across cores on this virtual machine costs tens of microseconds),
// so besides the free placement both fixed ones are measured, the same for
// both sides.
enum class Placement { kFree, kSameCpu, kTwoCpus };

void Place(pid_t pid, Placement placement, bool server_side) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  if (placement == Placement::kFree || cpus < 2) {
    for (int cpu = 0; cpu < cpus; ++cpu) CPU_SET(cpu, &set);
  } else {
    CPU_SET(placement == Placement::kTwoCpus && server_side ? 1 : 0, &set);
  }
  sched_setaffinity(pid, sizeof set, &set);
}

// Blocking round trips of fixed sizes to a peer process.
class EchoClient {
 public:
  EchoClient(size_t request_size, size_t reply_size)
      : request_(request_size, 'q'), reply_(reply_size + 65536), reply_size_(reply_size) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::exit(1);
    peer_.pid = fork();
    if (peer_.pid == 0) {
      close(pair[0]);
      EchoPeer(pair[1], request_size, reply_size);
    }
    close(pair[1]);
    fd_.Reset(pair[0]);
  }
  pid_t peer() const { return peer_.pid; }
  double Run(int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
      WriteAll(fd_.get(), request_.data(), request_.size());
      size_t got = 0;
      while (got < reply_size_) {
        const ssize_t n = read(fd_.get(), reply_.data() + got, reply_.size() - got);
        if (n <= 0) std::exit(1);
        got += static_cast<size_t>(n);
      }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  Child peer_;
  UniqueFd fd_;
  std::vector<char> request_, reply_;
  size_t reply_size_;
};

int Main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 20000;
  const std::string dir = TempDir();

  // The wire sizes of one NewsArtText call, for the bare round trip.
  msgpack::sbuffer request, reply;
  PackRequest(request, 1000, "NewsArtText", {Variant(1), Variant(50)});
  PackResult(reply, 1000, Variant(Article(50)), {Variant(1), Variant(50)});
  std::printf("NewsArtText round trips, %d calls, request %zu bytes, reply %zu bytes\n", calls,
              request.size(), reply.size());

  struct Setup {
    const char* name;
    ReadSpin client;
    int server_spin;
  };
  const Setup setups[] = {
      {"no spin", kNoReadSpin, 0},
      {"client spin 10us", ReadSpin{std::chrono::microseconds(10), std::chrono::microseconds(1)}, 0},
      {"client spin 50us", ReadSpin(), 0},
      {"server spin 50us", kNoReadSpin, 50},
      {"client + server spin", ReadSpin(), 50},
  };
  std::vector<Child> servers(2);
  StartServer(servers[0], dir, "plain", 0);
  StartServer(servers[1], dir, "spin", 50);
  for (const char* tag : {"plain", "spin"}) {
    RemoteObject app(ConnectUnix(dir + "/" + tag + ".sock"));
    for (int i = 1; i <= kArticles; ++i)
      app.Call("NewsImport", {Arg::Val(Article(i)), Arg::Val(""), Arg::Val(false), Arg::Val(false)});
  }

  // Both sides run in alternating blocks, so that load from elsewhere on
  // the machine falls on both alike.
  constexpr int kBlocks = 10;
  const int block = std::max(1, calls / kBlocks);
  const struct {
    Placement placement;
    const char* name;
  } placements[] = {{Placement::kFree, "placed by the kernel"},
                    {Placement::kSameCpu, "client and server on one CPU"},
                    {Placement::kTwoCpus, "client and server on two CPUs"}};
  for (const auto& placement : placements) {
    std::printf("-- %s\n", placement.name);
    for (const Setup& setup : setups) {
      EchoClient echo(request.size(), reply.size());
      const Child& server = servers[setup.server_spin ? 1 : 0];
      RpcClient rpc(dir + (setup.server_spin ? "/spin.sock" : "/plain.sock"), setup.client);
      Place(0, placement.placement, false);
      Place(echo.peer(), placement.placement, true);
      Place(server.pid, placement.placement, true);
      echo.Run(1000);
      rpc.Run(1000);
      double echo_seconds = 0, rpc_seconds = 0;
      for (int i = 0; i < kBlocks; ++i) {
        echo_seconds += echo.Run(block);
        rpc_seconds += rpc.Run(block);
      }
      const double total = static_cast<double>(block) * kBlocks;
      std::printf("%-22s rpc %9.0f calls/s  bare socket %9.0f round trips/s  ratio %.2f\n",
                  setup.name, total / rpc_seconds, total / echo_seconds,
                  echo_seconds / rpc_seconds);
    }
  }
  servers.clear();
  std::string remove = "rm -rf " + dir;
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tarnvel

int main(int argc, char** argv) { return tarnvel::Main(argc, argv); }
