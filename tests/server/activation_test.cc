// quorbeld started on the first connection by a service manager, which hands
// it the listening socket: systemd-socket-activate stands in for one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "automation/remote_object.h"
#include "rpc/ole_error.h"
#include "e2e/run_program.h"
#include "support/server_fixture.h"
#include "sys/unix_socket.h"

namespace tarnvel::testing {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `systemd-socket-activate -l <tmp>/q.sock quorbeld --store <tmp>/store ...`
// in a session of its own with its output in a log file. The socket file
// gets `mode` before anyone connects, as the manager's SocketMode= gives it.
class ActivatedServer {
 public:
  explicit ActivatedServer(mode_t mode = 0600, std::vector<std::string> extra = {}) {
    std::vector<std::string> words = {SYSTEMD_SOCKET_ACTIVATE, "-l", socket_.string(),
                                      QuorbeldPath().string(), "--store", store_.string()};
    words.insert(words.end(), extra.begin(), extra.end());
    pid_ = SpawnInSession(std::move(words), log_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st {};
    while (lstat(socket_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no socket");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    chmod(socket_.c_str(), mode);
  }
  ~ActivatedServer() { Stop(SIGKILL); }

  // Sends `signal` and waits for the process to end; returns its wait status.
  int Stop(int signal) { return StopChild(pid_, signal); }
  // The wait status once the process has ended by itself; -1 after 10 s.
  int WaitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  std::unique_ptr<AutomationObject> Connect() const {
    UniqueFd fd = ConnectUnix(socket_);
    if (!fd.valid()) throw std::runtime_error("no connection");
    return std::make_unique<RemoteObject>(std::move(fd));
  }

  TempDir dir_;
  std::filesystem::path socket_ = dir_.path() / "q.sock";
  std::filesystem::path store_ = dir_.path() / "store";
  std::filesystem::path log_ = dir_.path() / "out";
  pid_t pid_ = -1;
};

TEST(ActivationTest, TheFirstCallStartsTheServerOnTheHandedSocket) {
  ActivatedServer server;
  // Nothing runs the store before the first connection.
  EXPECT_FALSE(std::filesystem::exists(server.store_));
  auto app = server.Connect();
  const std::string message = "Message-ID: <a@x>\r\nNewsgroups: g\r\n\r\nbody\r\n";
  EXPECT_TRUE(app->Call("NewsImport", {Arg::Val(message), Arg::Val(""), Arg::Val(false),
                                       Arg::Val(false)}).AsBoolean());
  EXPECT_EQ(app->Call("NewsGrpCount").AsInteger(), 1);
  // A second client is served by the same process.
  EXPECT_EQ(server.Connect()->Call("NewsGrpCount").AsInteger(), 1);

  struct stat st {};
  ASSERT_EQ(stat(server.store_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  pid_t pid = 0;
  std::ifstream(server.store_ / "quorbeld.pid") >> pid;
  EXPECT_EQ(pid, server.pid_);  // the manager's child became quorbeld
  EXPECT_NE(ReadAll(server.store_ / "quorbeld.log")
                .find("Started on " + server.socket_.string() + " (handed over)"),
            std::string::npos);

  // A server of its own on the same store is refused while this one runs.
  const ProgramResult second = RunProgram(
      QuorbeldPath(),
      {"--foreground", "--store", server.store_.string(), "--socket", server.dir_ / "other.sock"},
      {}, 10);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("another server runs on the store"), std::string::npos) << second.err;

  app.reset();
  const int status = server.Stop(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = ReadAll(server.store_ / "quorbeld.log");
  EXPECT_EQ(log.substr(log.size() - 8), "Stopped\n");
  EXPECT_FALSE(std::filesystem::exists(server.store_ / "quorbeld.pid"));
  // The socket is the manager's: it stays for the next start.
  ASSERT_EQ(lstat(server.socket_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST(ActivationTest, ARefusedSocketEndsTheServerBeforeItTouchesTheStore) {
  struct Case {
    mode_t mode;
    std::vector<std::string> extra;
    std::string reason;
  };
  const Case cases[] = {
      {0666, {}, "others may connect to the socket"},
      {0600, {"--socket", "/tmp/elsewhere.sock"}, ", not at /tmp/elsewhere.sock"},
  };
  for (const Case& c : cases) {
    ActivatedServer server(c.mode, c.extra);
    auto app = server.Connect();
    EXPECT_THROW(app->Call("NewsGrpCount"), EOleError);
    const int status = server.WaitForEnd();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadAll(server.log_).find(c.reason), std::string::npos) << ReadAll(server.log_);
    EXPECT_FALSE(std::filesystem::exists(server.store_));
  }
}

}  // namespace
}  // namespace tarnvel::testing
