// Creating the object from its registration in a program directory.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "automation/automation.h"
#include "rpc/ole_error.h"
#include "support/server_fixture.h"

namespace tarnvel::testing {
namespace {

// Returns the OLE code of a failed creation, with its message in *text when asked for. Returns 0
// when the object is created; the object itself is discarded.
uint32_t CreationFailure(const ProgramDir& dir, std::string* text = nullptr) {
  try {
    CreateOleObject("Quorbel.App", dir.path().string());
  } catch (const EOleError& error) {
    if (text) *text = error.Message();
    return error.code();
  }
  return 0;
}

// Stops a server that a registration started (it is no child of ours).
void StopDetached(const std::filesystem::path& store) {
  pid_t pid = 0;
  // pid stays 0 when the pid file in the store is missing or unreadable, and the assertion then
  // stops the helper.
  std::ifstream(store / "quorbeld.pid") >> pid;
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_TRUE(WaitForExit(pid, 10));
}

class CreateObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { AutomationInitialize(); }
  void TearDown() override { AutomationUninitialize(); }
};

TEST_F(CreateObjectTest, WithoutRegistrationTheClassIsNotRegistered) {
  // A missing file, a section for another class, and a section without a Socket entry all count as
  // no registration.
  const char* registrations[] = {
      nullptr,  // no automation.ini at all
      "[Other.App]\nSocket=/tmp/x.sock\n",
      "[Quorbel.App]\nServer=/bin/true\n",
  };
  for (const char* text : registrations) {
    ProgramDir dir;
    if (text) dir.WriteRegistration(text);
    std::string message;
    EXPECT_EQ(CreationFailure(dir, &message),
              static_cast<uint32_t>(OleCode::kClassNotRegistered));
    EXPECT_EQ(message, "Class not registered");
    EXPECT_EQ(CreationFailureText(static_cast<uint32_t>(OleCode::kClassNotRegistered)),
              "Class not registered");
  }
}

TEST_F(CreateObjectTest, NoServerAndNoWayToStartOneIsAnExecutionFailure) {
  TempDir nothing;
  ProgramDir dir;
  // A socket nobody listens on, with no Server entry to start, gives the exec-failure code. So
  // does a start command naming a program that does not exist.
  dir.Register(nothing.path() / "none.sock");
  std::string message;
  EXPECT_EQ(CreationFailure(dir, &message), static_cast<uint32_t>(OleCode::kServerExecFailure));
  EXPECT_EQ(message, "Server execution failed");

  dir.Register(nothing.path() / "none.sock", "no-such-program --foreground");
  EXPECT_EQ(CreationFailure(dir), static_cast<uint32_t>(OleCode::kServerExecFailure));
}

TEST_F(CreateObjectTest, AServerThatEndsWithoutAnsweringIsGivenUpAtOnce) {
  TempDir nothing;
  ServerProcess holder;  // holds the store the started server wants
  ProgramDir dir;
  // With quorbeld copied into the program directory, the bare name "quorbeld" in the registration
  // is found there.
  const std::filesystem::path program = dir.CopyProgram(QuorbeldPath());
  // These servers end without ever answering: one exits with success, one with failure, and one
  // cannot take the store that holder owns. Each must be noticed within two seconds instead of
  // being waited out.
  const std::string servers[] = {
      "/bin/true",
      "/bin/false",
      "quorbeld --store " + holder.store_dir().string() + " --socket " +
          (nothing.path() / "q.sock").string(),
  };
  for (const std::string& server : servers) {
    dir.Register(nothing.path() / "q.sock", server);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CreationFailure(dir), static_cast<uint32_t>(OleCode::kServerExecFailure)) << server;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << server;
  }
}

TEST_F(CreateObjectTest, AServerThatRunsWithoutAnsweringIsGivenUpWithinTheBound) {
  TempDir nothing;
  ProgramDir dir;
  const std::filesystem::path pid_file = nothing.path() / "pid";
  const std::filesystem::path script = dir.path() / "silent";
  // The script records its pid and then sleeps without listening, so creation can only give up on
  // time. It must fail no sooner than four seconds and no later than eight.
  std::ofstream(script) << "#!/bin/sh\necho $$ > " << pid_file.string() << "\nexec sleep 30\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  dir.Register(nothing.path() / "none.sock", script.string());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CreationFailure(dir), static_cast<uint32_t>(OleCode::kServerExecFailure));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(4));
  EXPECT_LT(waited, std::chrono::seconds(8));
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  // The sleeping script outlives the failed creation, so it is killed here.
  kill(pid, SIGKILL);
  EXPECT_TRUE(WaitForExit(pid, 10));
}

TEST_F(CreateObjectTest, AttachesToARunningServer) {
  ServerProcess server;
  ProgramDir dir;
  dir.Register(server.socket_path());
  std::unique_ptr<AutomationObject> app = CreateOleObject("Quorbel.App", dir.path().string());
  EXPECT_EQ(app->Call("NewsGrpCount").AsInteger(), 0);
}

TEST_F(CreateObjectTest, StartsTheRegisteredServerWithoutHoldingTheCallersOutput) {
  TempDir data;
  ProgramDir dir;
  const std::filesystem::path program = dir.CopyProgram(QuorbeldPath());
  const std::filesystem::path store = data.path() / "store";
  const std::filesystem::path socket = data.path() / "q.sock";
  dir.Register(socket, "quorbeld --store " + store.string() + " --socket " + socket.string());

  // The creating process writes to a pipe; once it has ended the pipe must
  // be at its end although the server it started runs on.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // The child creates the object with its stdout on the pipe. Its exit status tells whether the
  // call worked (0), returned a wrong count (1) or threw (2).
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    AutomationInitialize();
    try {
      auto app = CreateOleObject("Quorbel.App", dir.path().string());
      _exit(app->Call("NewsGrpCount").AsInteger() == 0 ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  // Once our write end is closed, only the child and anything it started still hold the pipe.
  // Reading 0 bytes after the child exits therefore shows the started server kept no copy.
  close(out[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  pollfd entry{out[0], POLLIN, 0};
  // Waits up to five seconds for end-of-file; a server still holding the pipe would make poll time
  // out.
  ASSERT_EQ(poll(&entry, 1, 5000), 1);
  char byte;
  EXPECT_EQ(read(out[0], &byte, 1), 0);
  close(out[0]);

  // Now running, it is attached to without a second start.
  auto app = CreateOleObject("Quorbel.App", dir.path().string());
  EXPECT_EQ(app->Call("NewsGrpCount").AsInteger(), 0);
  app.reset();
  // The server the child started keeps running after the child exits, so it is stopped through its
  // pid file.
  StopDetached(store);
}

}  // namespace
}  // namespace tarnvel::testing
