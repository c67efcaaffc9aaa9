#include "automation/remote_object.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include "rpc/ole_error.h"
#include "sys/unix_socket.h"

namespace tarnvel {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr std::chrono::nanoseconds kSpinStep{1000};

EOleError BadResponse() {
  return EOleError(static_cast<uint32_t>(OleCode::kException), "Invalid response from the server");
}

}  // namespace

RemoteObject::RemoteObject(UniqueFd connection, ReadSpin spin)
    : fd_(std::move(connection)),
      spin_(spin),
      spin_budget_(spin.max),
      reader_(kReadChunk) {}

void RemoteObject::Disconnect() {
  fd_.Reset();
  throw EOleError::FromCode(OleCode::kDisconnected);
}

bool RemoteObject::ReadSome() {
  reader_.Reserve(kReadChunk);
  for (;;) {
    // Without a spin budget a plain blocking receive is the cheapest wait.
    const ssize_t n = spin_budget_.count() == 0
                          ? recv(fd_.get(), reader_.Buffer(), reader_.Capacity(), 0)
                          : ReceiveSpinning();
    if (n > 0) {
      reader_.Received(static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd entry{fd_.get(), POLLIN, 0};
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

Variant RemoteObject::Invoke(std::string_view method, std::vector<Variant>& args) {
  if (!fd_.valid()) throw EOleError::FromCode(OleCode::kDisconnected);
  const uint32_t msgid = next_msgid_++;
  request_.clear();
  PackRequest(request_, msgid, method, args);
  if (request_.size() > kMaxFrameSize)
    throw EOleError(static_cast<uint32_t>(OleCode::kException),
                    "The call is larger than the server accepts");
  if (!WriteAll(fd_.get(), request_.data(), request_.size())) Disconnect();

  msgpack::object_handle handle;
  for (;;) {
    bool complete = false;
    try {
      complete = reader_.Next(handle);
    } catch (const std::exception&) {
      break;
    }
    if (complete) {
      std::optional<Response> response = DecodeResponse(handle.get());
      if (!response) break;
      // A response to an earlier call that was given up is passed over.
      if (response->msgid < msgid) continue;
      if (response->msgid != msgid) break;
      if (response->error)
        throw EOleError::CallFailed(response->error->code, response->error->description, method);
      for (size_t i = 0; i < args.size() && i < response->args.size(); ++i)
        args[i] = std::move(response->args[i]);
      return std::move(response->result);
    }
    if (reader_.Unparsed() > kMaxFrameSize + 1024) break;
    if (!ReadSome()) Disconnect();
  }
  fd_.Reset();
  throw BadResponse();
}

}  // namespace tarnvel
