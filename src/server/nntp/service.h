// The news service (NNTP) of quorbeld: its listeners, its client
// connections and a timer behind one epoll descriptor, served in the
// server's one thread. Sockets never block; each client's input and output
// are bounded, a client that reads slowly only waits itself, and one turn
// does a bounded share of each client's work.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/nntp/access.h"
#include "server/nntp/listen_address.h"
#include "server/nntp/session.h"
#include "server/polled_service.h"
#include "server/quorbel_server.h"
#include "sys/unique_fd.h"

namespace tarnvel {

struct NntpOptions {
  ListenAddresses listen;
  size_t max_clients = 1000;               // the next one gets 400 and is closed
  std::chrono::seconds idle_timeout{600};  // no byte either way for this long
  SessionLimits session;
};

class NntpService final : public PolledService {
 public:
  // Listens at once; raises ENntpError when it cannot.
  NntpService(QuorbelServer& server, NntpOptions options);
  ~NntpService() override;

  int fd() const override { return epoll_.get(); }
  void RunReady() override;

  // The addresses it listens on, as the log shows them.
  std::string Describe() const;

 private:
  struct Connection;

  void Watch(int fd, uint32_t events, uint64_t id, int op);
  void Accept(int listener);
  void PauseListeners(bool paused);
  void Tick();
  enum class PumpResult { kClose, kWaiting, kMoreWork };
  // Reads, works and writes as far as it may in one turn.
  PumpResult Pump(Connection& connection, bool readable);
  void Serve(uint64_t id, bool readable);
  bool Receive(Connection& connection);
  bool Send(Connection& connection);
  void Close(uint64_t id);

  QuorbelServer& server_;
  NntpOptions options_;
  UniqueFd epoll_;
  UniqueFd timer_;
  UniqueFd wake_;  // readable while some connection has work left
  bool woken_ = false;
  std::vector<UniqueFd> listeners_;
  bool listeners_paused_ = false;
  std::unique_ptr<PeersFile> peers_;
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
  uint64_t next_id_;
  std::vector<uint64_t> more_work_;
};

}  // namespace tarnvel
