// quorbeld as a process: its socket, several clients, bad input, stopping
// and a kill in the middle of an import.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

#include "rpc/ole_error.h"
#include "automation/remote_object.h"
#include "sys/unix_socket.h"
#include "e2e/run_program.h"
#include "support/server_fixture.h"

namespace tarnvel::testing {
namespace {

// Opens a connection to the server's socket and wraps it as a remote automation object. A failed
// connect throws, which fails the calling test.
std::unique_ptr<AutomationObject> Connect(const ServerProcess& server) {
  UniqueFd fd = ConnectUnix(server.socket_path());
  if (!fd.valid()) throw std::runtime_error("no connection");
  return std::make_unique<RemoteObject>(std::move(fd));
}

std::string Message(const std::string& mid, const std::string& group) {
  return "Message-ID: " + mid + "\r\nNewsgroups: " + group + "\r\nSubject: s\r\n\r\nbody\r\n";
}

// Imports by value with an empty group list and both flags false.
bool Import(AutomationObject& app, const std::string& text) {
  return app.Call("NewsImport", {Arg::Val(text), Arg::Val(""), Arg::Val(false), Arg::Val(false)})
      .AsBoolean();
}

// Opens the group by reference, counts its articles and closes the handle, so repeated calls do
// not pile up handles. Returns -1 when the group cannot be opened.
int32_t ArticleCount(AutomationObject& app, const std::string& group) {
  Variant name = group;
  Variant handle = app.Call("NewsGrpOpen", {Arg::Ref(name)});
  if (handle.AsInteger() < 0) return -1;
  const int32_t count = app.Call("NewsArtCount", {Arg::Ref(handle)}).AsInteger();
  app.Call("NewsGrpClose", {Arg::Ref(handle)});
  return count;
}

// True when the peer has closed the connection (read gives end of stream).
bool ClosedByPeer(int fd) {
  // The five-second receive timeout ends the wait if the server keeps the connection open. recv
  // then fails with EAGAIN or EWOULDBLOCK, which does not count as closed.
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char buffer[256];
  ssize_t n;
  // Any data the server sends is drained. Only end of stream or a reset counts as closed.
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
  }
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// The version output is one exact line on stdout with status 0. The status text's first line, up
// to its CR, must equal it.
TEST(QuorbeldTest, VersionAndHelpAnswerOnStandardOutput) {
  const ProgramResult version = RunProgram(QuorbeldPath(), {"--version"}, {}, 10);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Quorbel news server quorbeld 0.93\n");
  EXPECT_EQ(version.err, "");
  // The status text begins with the same line.
  ServerProcess server;
  const std::string info = Connect(server)->Call("ControlGetInfo").AsString();
  EXPECT_EQ(info.substr(0, info.find('\r')) + "\n", version.out);

  const ProgramResult help = RunProgram(QuorbeldPath(), {"--help"}, {}, 10);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: quorbeld [--store DIR]", 0), 0u) << help.out;
  for (const char* option : {"--socket PATH", "--foreground", "--spin MICROSECONDS", "--pin",
                             "--max-article-size BYTES", "--version", "quorbeld(8)"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(help.err, "");

  // Anything else is no conventional word: the usage on standard error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--versions"}, {"--help", "--pin"}, {"-h"}}) {
    // An unknown option, help combined with another argument, and a short option each exit with
    // status 2 and the usage on stderr.
    const ProgramResult wrong = RunProgram(QuorbeldPath(), args, {}, 10);
    EXPECT_EQ(wrong.status, 2) << args.front();
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err.rfind("usage: quorbeld", 0), 0u) << wrong.err;
  }
}

// The socket is created with mode 0600 and the store directory with 0700.
TEST(QuorbeldTest, SocketAndStoreArePrivateToTheUser) {
  ServerProcess server;
  struct stat st {};
  ASSERT_EQ(lstat(server.socket_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(server.store_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A world-writable directory with the sticky bit is used for the socket but not chmodded; only the
// socket itself gets 0600. Without --foreground the started process returns 0 while the server
// runs on, so the server is stopped through the pid in its pid file.
TEST(QuorbeldTest, ASharedSocketDirectoryKeepsItsMode) {
  TempDir shared;
  ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
  TempDir data;
  const ProgramResult started = RunProgram(
      QuorbeldPath(), {"--store", data / "store", "--socket", shared / "q.sock"}, {}, 10);
  ASSERT_EQ(started.status, 0) << started.err;
  struct stat st {};
  ASSERT_EQ(lstat((shared.path() / "q.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(shared.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);

  pid_t pid = 0;
  std::ifstream(data.path() / "store" / "quorbeld.pid") >> pid;
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_TRUE(WaitForExit(pid, 10));
}

// Each run gives --store and --socket, then the case's option again. The case path is the one
// refused, so the later option is the one used. A refusal exits 1 with the reason on stderr and
// leaves the open directory's mode as it was.
TEST(QuorbeldTest, UnsafeDirectoriesAreRefusedWithTheReason) {
  TempDir temp;
  temp.MakeDir("open");
  ASSERT_EQ(chmod((temp.path() / "open").c_str(), 0755), 0);
  temp.MakeDir("real");
  temp.Link(temp / "real", "link");
  struct Case {
    std::string option;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"--store", temp / "open", "is open to other users (mode 0755)"},
      {"--store", temp / "link", "is a symbolic link"},
      {"--socket", temp / "link/q.sock", "is a symbolic link"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--foreground", "--store", temp / "store", "--socket",
                                     temp / "q.sock"};
    args.insert(args.end(), {c.option, c.path});
    const ProgramResult result = RunProgram(QuorbeldPath(), args, {}, 10);
    EXPECT_EQ(result.status, 1) << c.path;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
  struct stat st {};
  ASSERT_EQ(stat((temp.path() / "open").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// One connection imports 200 messages on a thread while another counts the group in a loop, and
// the count must never drop. Before the first import the group does not exist, so -1 is clamped to
// 0.
TEST(QuorbeldTest, ServesAnImportAndAReaderAtTheSameTime) {
  ServerProcess server;
  auto importer = Connect(server);
  auto reader = Connect(server);
  constexpr int kMessages = 200;
  std::atomic<bool> done{false};
  int imported = 0;
  std::thread import_thread([&] {
    for (int i = 0; i < kMessages; ++i)
      if (Import(*importer, Message("<" + std::to_string(i) + "@imp>", "imp"))) ++imported;
    done = true;
  });
  int reads = 0;
  int32_t last = 0;
  bool shrank = false;
  while (!done) {
    const int32_t count = std::max(0, ArticleCount(*reader, "imp"));
    shrank = shrank || count < last;
    last = count;
    ++reads;
  }
  import_thread.join();
  EXPECT_FALSE(shrank);
  // imported is written only by the thread and read after the join.
  EXPECT_EQ(imported, kMessages);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(ArticleCount(*reader, "imp"), kMessages);
}

// Two byte strings the server cannot read are sent on raw connections, and the server must close
// each one. The connection opened before keeps working, and the store is unchanged.
TEST(QuorbeldTest, BadInputEndsOnlyThatConnection) {
  ServerProcess server;
  auto good = Connect(server);
  ASSERT_TRUE(Import(*good, Message("<keep@x>", "g")));
  const std::string bad_inputs[] = {
      std::string("\xc1garbage", 8),
      std::string("\x95\x00\x01\x02\x03\x04", 6),
  };
  for (const std::string& bytes : bad_inputs) {
    UniqueFd raw = ConnectUnix(server.socket_path());
    ASSERT_TRUE(raw.valid());
    ASSERT_TRUE(WriteAll(raw.get(), bytes.data(), bytes.size()));
    EXPECT_TRUE(ClosedByPeer(raw.get()));
  }
  EXPECT_EQ(ArticleCount(*good, "g"), 1);
  auto fresh = Connect(server);
  EXPECT_EQ(fresh->Call("NewsGrpCount").AsInteger(), 1);
}

TEST(QuorbeldTest, SigtermStopsCleanlyAndRemovesTheSocket) {
  ServerProcess server;
  auto app = Connect(server);
  ASSERT_TRUE(Import(*app, Message("<t@x>", "g")));
  // SIGTERM gives exit status 0 and removes both the socket file and the pid file.
  const int status = server.Stop(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(server.socket_path()));
  EXPECT_FALSE(std::filesystem::exists(server.store_dir() / "quorbeld.pid"));
}

TEST(QuorbeldTest, ASecondServerOnTheSameStoreRefusesToStart) {
  ServerProcess first;
  // The second start throws, while the first server keeps serving. The reason is written to the
  // store's log.
  EXPECT_THROW(ServerProcess second({"--store", first.store_dir().string()}), std::runtime_error);
  auto app = Connect(first);
  EXPECT_EQ(app->Call("NewsGrpCount").AsInteger(), 0);
  // Also a server started with its output on /dev/null leaves the reason.
  std::ifstream log(first.store_dir() / "quorbeld.log");
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("Start failed: another server runs on the store " +
                        first.store_dir().string() + "\n"),
            std::string::npos) << logged;
}

// Imports one after another, or many in flight (the server commits the
// ones it has at hand together); either way every import answered true
// survives a kill.
class KillDuringImportTest : public ::testing::TestWithParam<bool> {};

TEST_P(KillDuringImportTest, NothingConfirmedIsLost) {
  // The thread imports until the kill breaks the connection, which must end the calls with the
  // disconnected code. One by one, each true answer is confirmed. In flight, up to 32 imports are
  // posted at once.
  const bool in_flight = GetParam();
  ServerProcess server;
  auto app = Connect(server);
  std::vector<std::string> confirmed;
  std::atomic<bool> started{false};
  std::thread import_thread([&] {
    try {
      if (!in_flight) {
        for (int i = 0;; ++i) {
          const std::string mid = "<" + std::to_string(i) + "@kill>";
          if (Import(*app, Message(mid, "k1,k2"))) confirmed.push_back(mid);
          started = true;
        }
      }
      ASSERT_TRUE(app->Call("ControlHaltOnError", {Arg::Val(true)}).AsBoolean());
      std::deque<std::string> posted;
      for (int i = 0;; ++i) {
        posted.push_back("<" + std::to_string(i) + "@kill>");
        app->Post("NewsImport", {Message(posted.back(), "k1,k2"), "", false, false});
        // Once 32 are outstanding, answers are taken until fewer remain. Each answer is paired
        // with the oldest posted id, and only true answers count as confirmed.
        while (app->Posted() >= 32) {
          if (app->TakeAnswer().AsBoolean()) confirmed.push_back(posted.front());
          posted.pop_front();
          started = true;
        }
      }
    } catch (const EOleError& error) {
      EXPECT_EQ(error.code(), static_cast<uint32_t>(OleCode::kDisconnected));
    }
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // started is set after the first answer. Another 300 ms lets more imports run before the kill.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server.Stop(SIGKILL);
  import_thread.join();
  ASSERT_FALSE(confirmed.empty());

  {
    // The database file, opened directly after the kill, must pass SQLite's integrity check.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((server.store_dir() / "store.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
  }
  // Restarts on the same store. Every confirmed id must be found, and k2 must hold at least that
  // many articles.
  ServerProcess restarted(server, 0);
  auto again = Connect(restarted);
  for (const std::string& mid : confirmed) {
    Variant id = mid, group = "", number = 0;
    ASSERT_TRUE(again->Call("NewsLocateMID", {Arg::Ref(id), Arg::Ref(group), Arg::Ref(number)})
                    .AsBoolean())
        << mid;
  }
  EXPECT_GE(ArticleCount(*again, "k2"), static_cast<int32_t>(confirmed.size()));
}

INSTANTIATE_TEST_SUITE_P(OneByOneAndInFlight, KillDuringImportTest, ::testing::Bool());

// The server's CPU time so far, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command field is in parentheses and may hold spaces, so parsing starts two bytes after the
  // last ')'. The next field is the state, number 3, which makes fields 14 and 15 the user and
  // system times.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Out of descriptors with clients waiting to be accepted, the server must
// not spin on them: it waits until a connection ends, then serves again.
TEST(QuorbeldTest, OutOfDescriptorsItWaitsInsteadOfSpinning) {
  TempDir wrapper_dir;
  // A shell wrapper lowers the descriptor limit to 32 before running the server, so 40 clients
  // exceed it.
  const std::string wrapper = wrapper_dir.Write(
      "limited-quorbeld", "#!/bin/sh\nulimit -n 32\nexec " + QuorbeldPath().string() + " \"$@\"\n");
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  ServerProcess server({}, wrapper);
  std::vector<std::unique_ptr<AutomationObject>> clients;
  for (int i = 0; i < 40; ++i) clients.push_back(Connect(server));
  // Let the queue fill and the server meet the limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = CpuTicks(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Fewer than 20 ticks in one second of waiting shows the server is not looping on the clients it
  // cannot accept.
  EXPECT_LT(CpuTicks(server.pid()) - before, 20) << "ticks of CPU in one idle second";
  // Connections that end make room for the ones that waited: with the
  // first 30 gone (all of those the server could take), the last is served.
  EXPECT_EQ(clients.front()->Call("NewsGrpCount").AsInteger(), 0);
  // Ending the first 30 connections frees descriptors, so the last client, still waiting, is
  // served.
  clients.erase(clients.begin(), clients.begin() + 30);
  EXPECT_EQ(clients.back()->Call("NewsGrpCount").AsInteger(), 0);
  std::ifstream log(server.store_dir() / "quorbeld.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The out-of-descriptors condition must be logged once, not on every attempt.
  size_t lines = 0;
  for (size_t at = text.find("Out of file descriptors"); at != std::string::npos;
       at = text.find("Out of file descriptors", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << text;
}

// Started without --foreground, the process exits 0 once the server is detached. read returning 0
// shows that no process, the server included, still holds the pipe's write end.
TEST(QuorbeldTest, WithoutForegroundItDetachesAndLeavesNoOutputOpen) {
  TempDir dir;
  const std::filesystem::path socket = dir.path() / "s.sock";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    // out[1] itself stays open too, as a careless starter would leave it.
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    const std::string store = (dir.path() / "store").string();
    execl(QuorbeldPath().c_str(), "quorbeld", "--store", store.c_str(), "--socket",
          socket.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails.
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The server runs on, but holds nothing of our output: the pipe is at its end.
  char byte;
  EXPECT_EQ(read(out[0], &byte, 1), 0);
  close(out[0]);

  // The detached server still accepts connections, and it is stopped through the pid in its pid
  // file.
  EXPECT_TRUE(ConnectUnix(socket).valid());
  std::ifstream pid_file(dir.path() / "store" / "quorbeld.pid");
  pid_t pid = 0;
  pid_file >> pid;
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_TRUE(WaitForExit(pid, 10));
}

}  // namespace
}  // namespace tarnvel::testing
