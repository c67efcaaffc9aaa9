// Creating an automation object by its program identifier: the registration
// beside the program names the server's socket and how to start the server.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "automation/automation.h"
#include "automation/registration.h"
#include "automation/remote_object.h"
#include "automation/server_launch.h"
#include "rpc/ole_error.h"
#include "sys/cpu_affinity.h"
#include "sys/unix_socket.h"

namespace tarnvel {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStartPoll = std::chrono::milliseconds(10);

struct sigaction saved_sigpipe;
bool sigpipe_saved = false;

UniqueFd ConnectStartingServer(const Registration& registration) {
  UniqueFd fd = ConnectUnix(registration.socket);
  if (fd.valid() || registration.server_command.empty()) return fd;
  // A program that is not there cannot answer: no need to wait for it.
  if (access(registration.server_command.front().c_str(), X_OK) != 0) return fd;
  std::optional<LaunchedServer> server = LaunchDetached(registration.server_command);
  if (!server) return fd;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  for (;;) {
    const bool let_go = server->WaitForEnd(kStartPoll);
    fd = ConnectUnix(registration.socket);
    if (fd.valid()) break;
    if (let_go) {
      // Ended without answering: say why (the server's own words, such as
      // another server holding its store) beside the error the caller gets.
      const std::string& said = server->output();
      if (!said.empty()) std::fwrite(said.data(), 1, said.size(), stderr);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return fd;
}

}  // namespace

// A server that dies while a call is under way must come back as an error of
// that call, not as a signal that ends the program.
void AutomationInitialize() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigpipe_saved = sigaction(SIGPIPE, &ignore, &saved_sigpipe) == 0;
}

void AutomationUninitialize() {
  if (sigpipe_saved) sigaction(SIGPIPE, &saved_sigpipe, nullptr);
  sigpipe_saved = false;
}

namespace {

std::unique_ptr<AutomationObject> MakeObject(std::string_view prog_id,
                                             const std::string& program_dir, bool may_start) {
  std::optional<Registration> registration = FindRegistration(prog_id, program_dir);
  if (!registration) throw EOleError::FromCode(OleCode::kClassNotRegistered);
  if (!may_start) registration->server_command.clear();
  UniqueFd fd = ConnectStartingServer(*registration);
  if (!fd.valid()) throw EOleError::FromCode(OleCode::kServerExecFailure);
  // On the server's own CPU the answer comes when the server has run, so
  // waiting in a blocking receive is right; spinning would only hold it off.
  const ReadSpin spin = FollowPeerCpu(fd.get()) ? kNoReadSpin : ReadSpin();
  return std::make_unique<RemoteObject>(std::move(fd), spin);
}

}  // namespace

std::unique_ptr<AutomationObject> CreateOleObject(std::string_view prog_id,
                                                  const std::string& program_dir) {
  return MakeObject(prog_id, program_dir, true);
}

std::unique_ptr<AutomationObject> ConnectOleObject(std::string_view prog_id,
                                                   const std::string& program_dir) {
  return MakeObject(prog_id, program_dir, false);
}

}  // namespace tarnvel
