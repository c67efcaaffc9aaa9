#include "server/socket_loop.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "server/request_handler.h"
#include "sys/unix_socket.h"

namespace tarnvel {
namespace {

// Room for what a client that keeps calls in flight has sent since the last
// turn: all of it is run in one pass (a run of imports in one commit).
constexpr size_t kReadChunk = 512 * 1024;
// Bytes read from one connection before the others get their turn.
constexpr size_t kReadPerTurn = 1 << 20;
// Answers queued for a client before its further requests wait.
constexpr size_t kPendingOutputLimit = 4 << 20;

struct Connection {
  explicit Connection(size_t max_request) : decoder(max_request) {}

  UniqueFd fd;
  Session session;
  RequestDecoder decoder;
  msgpack::sbuffer out;
  size_t sent = 0;
  bool writing = false;  // waiting for the socket to take more output
};

class Loop {
 public:
  Loop(QuorbelServer& server, int listener, int signals, LoopOptions options)
      : server_(server), listener_(listener), signals_(signals), options_(options),
        epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

  void Run();

 private:
  void Watch(int fd, uint32_t events, int op);
  void Accept();
  void PauseAccepting();
  void ResumeAccepting();
  // False when the connection has ended.
  bool ReadRequests(Connection& connection);
  bool SendOutput(Connection& connection);
  bool Serve(Connection& connection, uint32_t events);
  void Close(int fd);

  QuorbelServer& server_;
  int listener_;
  int signals_;
  LoopOptions options_;
  UniqueFd epoll_;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  // Out of descriptors: the listener is not watched until one is free, so
  // that the loop does not spin on a connection it cannot take.
  bool accept_paused_ = false;
  std::chrono::steady_clock::time_point paused_logged_{};
};

void Loop::Watch(int fd, uint32_t events, int op) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  epoll_ctl(epoll_.get(), op, fd, &event);
}

void Loop::Accept() {
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        PauseAccepting();
      return;
    }
    auto connection = std::make_unique<Connection>(server_.limits().MaxRequestSize());
    connection->fd.Reset(fd);
    Watch(fd, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD);
    connections_[fd] = std::move(connection);
  }
}

void Loop::PauseAccepting() {
  if (accept_paused_) return;
  accept_paused_ = true;
  epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, listener_, nullptr);
  // Once, not on every connection that meets the limit again.
  const auto now = std::chrono::steady_clock::now();
  if (paused_logged_ == std::chrono::steady_clock::time_point{} ||
      now - paused_logged_ > std::chrono::minutes(1)) {
    paused_logged_ = now;
    server_.log().Log("Out of file descriptors with " + std::to_string(connections_.size()) +
                      " connections: new ones wait until one is free");
  }
}

void Loop::ResumeAccepting() {
  if (!accept_paused_) return;
  accept_paused_ = false;
  Watch(listener_, EPOLLIN, EPOLL_CTL_ADD);
}

bool Loop::ReadRequests(Connection& connection) {
  size_t total = 0;
  while (total < kReadPerTurn) {
    char* buffer = connection.decoder.Reserve(kReadChunk);
    const size_t room = connection.decoder.Capacity();
    const ssize_t n = recv(connection.fd.get(), buffer, room, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    connection.decoder.Received(static_cast<size_t>(n));
    total += static_cast<size_t>(n);
    if (!connection.decoder.Run(server_, connection.session, connection.out,
                                kPendingOutputLimit))
      return false;
    if (connection.out.size() >= kPendingOutputLimit) break;
    // A short read took everything there was; asking again would only
    // cost a system call to learn that.
    if (static_cast<size_t>(n) < room) break;
  }
  return true;
}

bool Loop::SendOutput(Connection& connection) {
  for (;;) {
    const SendProgress progress = SendWithoutWaiting(
        connection.fd.get(), connection.out.data(), connection.out.size(), connection.sent);
    if (progress == SendProgress::kFailed) return false;
    if (progress == SendProgress::kWouldBlock) {
      if (!connection.writing) Watch(connection.fd.get(), EPOLLOUT, EPOLL_CTL_MOD);
      connection.writing = true;
      return true;
    }
    connection.out.clear();
    connection.sent = 0;
    // Requests that waited for the output to drain run now.
    if (!connection.decoder.Run(server_, connection.session, connection.out,
                                kPendingOutputLimit))
      return false;
    if (connection.out.size() == 0) break;
  }
  if (connection.writing) Watch(connection.fd.get(), EPOLLIN | EPOLLRDHUP, EPOLL_CTL_MOD);
  connection.writing = false;
  return true;
}

bool Loop::Serve(Connection& connection, uint32_t events) {
  if (events & EPOLLERR) return false;
  if (connection.writing) return (events & (EPOLLOUT | EPOLLHUP)) == 0 || SendOutput(connection);
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
    if (!ReadRequests(connection)) {
      // Answers to what came before the end still go out, as far as they can.
      SendOutput(connection);
      return false;
    }
  }
  return SendOutput(connection);
}

void Loop::Close(int fd) {
  epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
  // The session goes with the connection: its group handles are closed.
  connections_.erase(fd);
  ResumeAccepting();
}

void Loop::Run() {
  Watch(listener_, EPOLLIN, EPOLL_CTL_ADD);
  Watch(signals_, EPOLLIN, EPOLL_CTL_ADD);
  if (options_.service) Watch(options_.service->fd(), EPOLLIN, EPOLL_CTL_ADD);
  using Clock = std::chrono::steady_clock;
  // Adaptive like the client's read spin: a request that comes while
  // spinning doubles the budget, a spin that ends empty halves it, so that
  // spinning stops where it only keeps the client off its core.
  std::chrono::nanoseconds budget = options_.spin;
  const std::chrono::nanoseconds min_budget = options_.spin / 32;
  Clock::time_point spin_until = Clock::now();
  bool spinning = false;
  epoll_event events[64];
  for (;;) {
    int count;
    if (spinning) {
      count = epoll_wait(epoll_.get(), events, 64, 0);
      if (count == 0) {
        if (Clock::now() < spin_until) continue;
        budget = std::max(budget / 2, min_budget);
        spinning = false;
        continue;
      }
      if (count > 0) budget = std::min(budget * 2, std::chrono::nanoseconds(options_.spin));
    } else {
      // While not accepting, look again now and then: a descriptor may
      // have been freed by other means than a closed connection.
      count = epoll_wait(epoll_.get(), events, 64, accept_paused_ ? 1000 : -1);
      if (count == 0) ResumeAccepting();
    }
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (fd == signals_) {
        signalfd_siginfo info;
        if (read(signals_, &info, sizeof info) > 0) return;
        continue;
      }
      if (options_.service && fd == options_.service->fd()) {
        options_.service->RunReady();
        continue;
      }
      if (fd == listener_) {
        Accept();
        continue;
      }
      const auto found = connections_.find(fd);
      if (found == connections_.end()) continue;
      if (!Serve(*found->second, events[i].events)) Close(fd);
    }
    spinning = budget.count() > 0;
    if (spinning) spin_until = Clock::now() + budget;
  }
}

}  // namespace

void ServeConnections(QuorbelServer& server, int listener, int signals, LoopOptions options) {
  Loop loop(server, listener, signals, options);
  loop.Run();
}

}  // namespace tarnvel
