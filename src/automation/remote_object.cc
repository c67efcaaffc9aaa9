#include "automation/remote_object.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <limits>

#include "rpc/ole_error.h"
#include "sys/unix_socket.h"

namespace tarnvel {
namespace {

constexpr size_t kReadChunk = 256 * 1024;
constexpr std::chrono::nanoseconds kSpinStep{1000};
// Request bytes queued beyond this are pushed out before Post returns.
constexpr size_t kQueueLimit = 1 << 20;

EOleError BadResponse() {
  return EOleError(static_cast<uint32_t>(OleCode::kException), "Invalid response from the server");
}

}  // namespace

RemoteObject::RemoteObject(UniqueFd connection, ReadSpin spin)
    : fd_(std::move(connection)), spin_(spin), spin_budget_(spin.max), reader_(kMaxAnswerSize) {}

void RemoteObject::Disconnect() {
  fd_.Reset();
  throw EOleError::FromCode(OleCode::kDisconnected);
}

uint32_t RemoteObject::Send(std::string_view method, const std::vector<Variant>& args) {
  if (!fd_.valid()) throw EOleError::FromCode(OleCode::kDisconnected);
  for (const Variant& arg : args) {
    if (arg.type() == Variant::Type::kString &&
        arg.string().size() > std::numeric_limits<uint32_t>::max() - 64)
      throw EOleError(static_cast<uint32_t>(OleCode::kException),
                      "The call is larger than a call can carry");
  }
  const uint32_t msgid = next_msgid_++;
  packed_.clear();
  PackRequest(packed_, msgid, method, args);
  // What was sent goes before the queue grows: calls keep coming while the
  // socket takes only part of them, and the queue must not keep them all.
  // (Once at least as much was sent as waits, so each byte moves at most once.)
  if (sent_ > 0 && sent_ >= queued_.size() - sent_) {
    queued_.erase(0, sent_);
    sent_ = 0;
  }
  queued_.append(packed_.data(), packed_.size());
  // A failed send shows when the answer does not come; answers to the calls
  // before it may still be read.
  if (!send_failed_) send_failed_ = !SendQueued();
  return msgid;
}

bool RemoteObject::SendQueued() {
  const SendProgress progress = SendWithoutWaiting(fd_.get(), queued_.data(), queued_.size(), sent_);
  if (progress != SendProgress::kDone) return progress == SendProgress::kWouldBlock;
  queued_.clear();
  sent_ = 0;
  return true;
}

void RemoteObject::PostCall(std::string_view method, std::vector<Variant>& args) {
  pending_.push_back(Pending{Send(method, args), std::string(method)});
  // A large call is pushed out now, taking in answers meanwhile so that
  // the server is never stuck writing to us.
  while (!send_failed_ && queued_.size() - sent_ > kQueueLimit) {
    pollfd entry{fd_.get(), POLLIN | POLLOUT, 0};
    if (poll(&entry, 1, -1) < 0 && errno != EINTR) break;
    if (entry.revents & POLLIN) {
      const ssize_t n = recv(fd_.get(), reader_.Reserve(kReadChunk), reader_.Capacity(), MSG_DONTWAIT);
      if (n > 0) reader_.Received(static_cast<size_t>(n));
    }
    send_failed_ = !SendQueued();
  }
}

Variant RemoteObject::TakeCallAnswer() {
  const Pending call = std::move(pending_.front());
  pending_.pop_front();
  return std::move(Await(call).result);
}

// Their answers still come, and are passed over by the next Await.
void RemoteObject::DropCallAnswers() { pending_.clear(); }

Variant RemoteObject::Invoke(std::string_view method, std::vector<Variant>& args) {
  if (!pending_.empty()) throw std::logic_error("a call while posted calls wait for answers");
  Response response = Await(Pending{Send(method, args), std::string(method)});
  for (auto& [index, value] : response.args) {
    if (index < args.size()) args[index] = std::move(value);
  }
  return std::move(response.result);
}

Response RemoteObject::Await(const Pending& call) {
  if (!fd_.valid()) throw EOleError::FromCode(OleCode::kDisconnected);
  for (;;) {
    std::string_view frame;
    OversizedFrame oversized;
    const FrameReader::Result result = reader_.Next(frame, oversized);
    if (result == FrameReader::Result::kNeedMore) {
      if (!ReadSome()) Disconnect();
      continue;
    }
    if (result != FrameReader::Result::kFrame) break;
    std::optional<Response> response;
    try {
      zone_.clear();
      response = DecodeResponse(UnpackFrame(frame, zone_));
    } catch (const std::exception&) {
      break;
    }
    if (!response) break;
    // An answer to a call whose answer was dropped is passed over.
    if (response->msgid < call.msgid) continue;
    if (response->msgid != call.msgid) break;
    if (response->error)
      throw EOleError::CallFailed(response->error->code, response->error->description, call.method);
    return std::move(*response);
  }
  fd_.Reset();
  throw BadResponse();
}

bool RemoteObject::ReadSome() {
  reader_.Reserve(kReadChunk);
  for (;;) {
    // Queued request bytes go out first, as far as the socket takes them.
    if (!send_failed_ && queued_.size() > sent_) send_failed_ = !SendQueued();
    const bool sending = !send_failed_ && queued_.size() > sent_;
    // Without a spin budget a plain blocking receive is the cheapest wait.
    ssize_t n;
    if (sending) {
      n = recv(fd_.get(), reader_.Buffer(), reader_.Capacity(), MSG_DONTWAIT);
    } else if (spin_budget_.count() == 0) {
      n = recv(fd_.get(), reader_.Buffer(), reader_.Capacity(), 0);
    } else {
      n = ReceiveSpinning();
    }
    if (n > 0) {
      reader_.Received(static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd entry{fd_.get(), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (poll(&entry, 1, -1) < 0 && errno != EINTR) return false;
  }
}

// Receives without sleeping for the current spin budget: the answer to a
// short call usually comes within it, and catching it awake saves the
// wake-up of a sleeping thread. Ends with EAGAIN when nothing came.
ssize_t RemoteObject::ReceiveSpinning() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + spin_budget_;
  for (;;) {
    const ssize_t n = recv(fd_.get(), reader_.Buffer(), reader_.Capacity(), MSG_DONTWAIT);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      if (spin_budget_ < spin_.max)
        spin_budget_ = std::min<std::chrono::nanoseconds>(spin_budget_ * 2 + kSpinStep, spin_.max);
      return n;
    }
    if (spin_budget_.count() == 0 || Clock::now() >= until) break;
  }
  // Nothing came in time: most likely a long call, so spin less next time.
  spin_budget_ = std::max<std::chrono::nanoseconds>(spin_budget_ / 2, spin_.min);
  errno = EAGAIN;
  return -1;
}

}  // namespace tarnvel
