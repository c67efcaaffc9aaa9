#include "server/nntp/service.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cstring>

#include "server/nntp/nntp_error.h"
#include "sys/unix_socket.h"

namespace tarnvel {
namespace {

using Clock = std::chrono::steady_clock;

// Epoll ids below kFirstConnection name the service's own descriptors.
constexpr uint64_t kTimerId = 0;
constexpr uint64_t kWakeId = 1;
constexpr uint64_t kFirstListener = 2;
constexpr uint64_t kFirstConnection = 1024;

// Received bytes kept before the client must wait (more than a command line).
constexpr size_t kInputLimit = 64 * 1024;
// Output made ahead of what the client has read.
constexpr size_t kOutputLimit = 256 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

struct NntpService::Connection {
  uint64_t id = 0;
  UniqueFd fd;
  std::unique_ptr<NntpSession> session;
  std::string in;
  std::string out;
  size_t sent = 0;
  uint32_t watching = 0;
  bool peer_closed = false;
  Clock::time_point last_activity = Clock::now();
};

NntpService::NntpService(QuorbelServer& server, NntpOptions options)
    : server_(server),
      options_(std::move(options)),
      epoll_(epoll_create1(EPOLL_CLOEXEC)),
      timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      peers_(std::make_unique<PeersFile>(server.data_dir() / "peers", server.log())),
      next_id_(kFirstConnection) {
  if (!epoll_.valid() || !timer_.valid() || !wake_.valid())
    throw ENntpError("cannot set up the news service");
  listeners_ = ListenTcp(options_.listen);
  for (size_t i = 0; i < listeners_.size(); ++i)
    Watch(listeners_[i].get(), EPOLLIN, kFirstListener + i, EPOLL_CTL_ADD);
  Watch(wake_.get(), EPOLLIN, kWakeId, EPOLL_CTL_ADD);
  Watch(timer_.get(), EPOLLIN, kTimerId, EPOLL_CTL_ADD);
  // Idle clients are looked for a few times per timeout, at most once a second.
  const auto tick = std::clamp<std::chrono::seconds>(options_.idle_timeout / 4,
                                                     std::chrono::seconds(1),
                                                     std::chrono::seconds(30));
  itimerspec interval{};
  interval.it_interval.tv_sec = tick.count();
  interval.it_value.tv_sec = tick.count();
  timerfd_settime(timer_.get(), 0, &interval, nullptr);
}

NntpService::~NntpService() = default;

std::string NntpService::Describe() const {
  std::string text;
  for (const UniqueFd& listener : listeners_) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      continue;
    if (!text.empty()) text += ", ";
    text += FormatAddress(address);
  }
  return text;
}

void NntpService::Watch(int fd, uint32_t events, uint64_t id, int op) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = id;
  epoll_ctl(epoll_.get(), op, fd, &event);
}

void NntpService::PauseListeners(bool paused) {
  if (paused == listeners_paused_) return;
  listeners_paused_ = paused;
  for (size_t i = 0; i < listeners_.size(); ++i)
    Watch(listeners_[i].get(), paused ? 0u : uint32_t{EPOLLIN}, kFirstListener + i, EPOLL_CTL_MOD);
}

void NntpService::Accept(int listener) {
  // A bounded number per turn, so a flood of connections does not starve
  // the clients already served.
  for (int round = 0; round < 64; ++round) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &size,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: stop listening until a client leaves or the
        // timer ticks, rather than wake up for the same failure at once.
        server_.log().Log("NNTP: cannot accept a client: " + std::string(strerror(errno)));
        PauseListeners(true);
      }
      return;
    }
    UniqueFd client(fd);
    if (connections_.size() >= options_.max_clients) {
      static const char kBusy[] = "400 Too many clients, try again later\r\n";
      const ssize_t ignored = send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      (void)ignored;
      continue;
    }
    // Each answer is written whole; there is nothing to gain from waiting
    // to fill a segment.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ClientAddress client_address = ClientAddress::FromSockaddr(address);
    const bool peer = peers_->Contains(client_address);
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(client);
    connection->session = std::make_unique<NntpSession>(server_, std::move(client_address), peer,
                                                        options_.session);
    connection->session->Greet(connection->out);
    const uint64_t id = next_id_++;
    connection->id = id;
    connection->watching = EPOLLIN | EPOLLRDHUP;
    Watch(connection->fd.get(), connection->watching, id, EPOLL_CTL_ADD);
    connections_.emplace(id, std::move(connection));
    Serve(id, false);
  }
}

bool NntpService::Receive(Connection& connection) {
  while (connection.in.size() < kInputLimit) {
    const size_t old_size = connection.in.size();
    connection.in.resize(old_size + kReadChunk);
    const ssize_t n = recv(connection.fd.get(), connection.in.data() + old_size, kReadChunk, 0);
    connection.in.resize(old_size + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) {
      connection.last_activity = Clock::now();
      if (static_cast<size_t>(n) < kReadChunk) return true;
      continue;
    }
    if (n == 0) {
      connection.peer_closed = true;
      return true;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

bool NntpService::Send(Connection& connection) {
  const size_t before = connection.sent;
  const SendProgress progress = SendWithoutWaiting(connection.fd.get(), connection.out.data(),
                                                   connection.out.size(), connection.sent);
  if (connection.sent > before) connection.last_activity = Clock::now();
  if (progress == SendProgress::kFailed) return false;
  if (progress == SendProgress::kWouldBlock) {
    // What a client that reads slowly has taken is dropped now and then,
    // or the buffer would grow with everything it was ever sent.
    if (connection.sent >= kOutputLimit) {
      connection.out.erase(0, connection.sent);
      connection.sent = 0;
    }
    return true;
  }
  connection.out.clear();
  connection.sent = 0;
  return true;
}

NntpService::PumpResult NntpService::Pump(Connection& connection, bool readable) {
  NntpSession& session = *connection.session;
  if (readable && !connection.peer_closed && !Receive(connection)) return PumpResult::kClose;

  // Work while the answers made and not yet taken leave room; a few rounds
  // per turn, then the other clients get theirs.
  const auto pending = [&] { return connection.out.size() - connection.sent; };
  bool budget_used = true;
  for (int round = 0; round < 4; ++round) {
    if (session.ended() || pending() >= kOutputLimit) {
      budget_used = false;
      break;
    }
    const size_t limit = connection.sent + kOutputLimit;
    if (session.answering()) {
      session.Continue(connection.out, limit);
    } else {
      const size_t taken = session.Consume(connection.in, connection.out, limit);
      connection.in.erase(0, taken);
      if (taken == 0 && !session.answering()) {
        budget_used = false;
        break;
      }
    }
    // Answers go out together: a status line sent apart from its text
    // would wait for the client's delayed acknowledgement.
    if (pending() >= kOutputLimit && !Send(connection)) return PumpResult::kClose;
  }
  if (!Send(connection)) return PumpResult::kClose;

  const bool output_waiting = pending() > 0;
  const bool more_work = budget_used && !session.ended() && !output_waiting;
  // After QUIT the answer goes out first; a client that has gone away gets
  // what could be sent.
  if (session.ended() && !output_waiting) return PumpResult::kClose;
  if (connection.peer_closed && !more_work) return PumpResult::kClose;

  // Input is read while there is room for it; output waits for the socket.
  uint32_t events = 0;
  if (!session.ended() && !connection.peer_closed && connection.in.size() < kInputLimit)
    events |= EPOLLIN | EPOLLRDHUP;
  if (output_waiting) events |= EPOLLOUT;
  if (events != connection.watching) {
    connection.watching = events;
    Watch(connection.fd.get(), events, connection.id, EPOLL_CTL_MOD);
  }
  return more_work ? PumpResult::kMoreWork : PumpResult::kWaiting;
}

void NntpService::Close(uint64_t id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, found->second->fd.get(), nullptr);
  connections_.erase(found);
  PauseListeners(false);
}

void NntpService::Tick() {
  uint64_t expirations;
  const ssize_t ignored = read(timer_.get(), &expirations, sizeof expirations);
  (void)ignored;
  PauseListeners(false);
  const Clock::time_point now = Clock::now();
  std::vector<uint64_t> idle;
  for (const auto& [id, connection] : connections_)
    if (now - connection->last_activity >= options_.idle_timeout) idle.push_back(id);
  for (const uint64_t id : idle) {
    Connection& connection = *connections_[id];
    // A last word to a client that still reads; it must not wait for it.
    static const char kTimeout[] = "400 Idle timeout, closing connection\r\n";
    if (connection.out.size() == connection.sent) {
      const ssize_t sent = send(connection.fd.get(), kTimeout, sizeof kTimeout - 1,
                                MSG_NOSIGNAL | MSG_DONTWAIT);
      (void)sent;
    }
    Close(id);
  }
}

void NntpService::Serve(uint64_t id, bool readable) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  switch (Pump(*found->second, readable)) {
    case PumpResult::kClose:
      Close(id);
      break;
    case PumpResult::kMoreWork:
      more_work_.push_back(id);
      break;
    case PumpResult::kWaiting:
      break;
  }
}

void NntpService::RunReady() {
  epoll_event events[64];
  const int count = epoll_wait(epoll_.get(), events, 64, 0);
  // Those left with work last turn come after the ready ones of this turn.
  std::vector<uint64_t> carried = std::exchange(more_work_, {});
  for (int i = 0; i < count; ++i) {
    const uint64_t id = events[i].data.u64;
    if (id == kTimerId) {
      Tick();
    } else if (id == kWakeId) {
      // Its connections are in `carried`.
    } else if (id < kFirstConnection) {
      Accept(listeners_[id - kFirstListener].get());
    } else if ((events[i].events & EPOLLERR) != 0) {
      Close(id);
    } else {
      std::erase(carried, id);
      Serve(id, (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) != 0);
    }
  }
  for (const uint64_t id : carried) Serve(id, false);
  // The wake descriptor stays readable while work is left, so the server's
  // loop calls again once it has served the others.
  if (!more_work_.empty() && !woken_) {
    const uint64_t one = 1;
    const ssize_t ignored = write(wake_.get(), &one, sizeof one);
    (void)ignored;
    woken_ = true;
  } else if (more_work_.empty() && woken_) {
    uint64_t value;
    const ssize_t ignored = read(wake_.get(), &value, sizeof value);
    (void)ignored;
    woken_ = false;
  }
}

}  // namespace tarnvel
