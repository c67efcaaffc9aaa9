#include "automation/remote_object.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include "automation/ole_error.h"
#include "automation/unix_socket.h"
#include "automation/wire.h"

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
      reader_(nullptr, nullptr, kReadChunk, WireUnpackLimit()) {}

void RemoteObject::Disconnect() {
  fd_.Reset();
  throw EOleError::FromCode(OleCode::kDisconnected);
}

bool RemoteObject::ReadSome() {
  reader_.reserve_buffer(kReadChunk);
  for (;;) {
    // Without a spin budget a plain blocking receive is the cheapest wait.
    const ssize_t n = spin_budget_.count() == 0
                          ? recv(fd_.get(), reader_.buffer(), reader_.buffer_capacity(), 0)
                          : ReceiveSpinning();
    if (n > 0) {
      reader_.buffer_consumed(static_cast<size_t>(n));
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
    const ssize_t n = recv(fd_.get(), reader_.buffer(), reader_.buffer_capacity(), MSG_DONTWAIT);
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
      complete = reader_.next(handle);
    } catch (const std::exception&) {
      fd_.Reset();
      throw BadResponse();
    }
    if (complete) {
      const msgpack::object& response = handle.get();
      if (response.type != msgpack::type::ARRAY || response.via.array.size != 4) break;
      const msgpack::object* item = response.via.array.ptr;
      // A response to an earlier call that was given up is passed over.
      if (item[1].type == msgpack::type::POSITIVE_INTEGER && item[1].via.u64 != msgid &&
          item[1].via.u64 < msgid)
        continue;
      if (item[0].type != msgpack::type::POSITIVE_INTEGER || item[0].via.u64 != kRpcResponse ||
          item[1].type != msgpack::type::POSITIVE_INTEGER || item[1].via.u64 != msgid)
        break;
      const msgpack::object& error = item[2];
      if (error.type != msgpack::type::NIL) {
        if (error.type != msgpack::type::ARRAY || error.via.array.size != 2 ||
            error.via.array.ptr[0].type != msgpack::type::POSITIVE_INTEGER)
          break;
        const uint32_t code = static_cast<uint32_t>(error.via.array.ptr[0].via.u64);
        const std::optional<Variant> text = UnpackVariant(error.via.array.ptr[1]);
        if (code == static_cast<uint32_t>(OleCode::kUnknownName))
          throw EOleError::UnknownMethod(method);
        if (text && !text->AsString().empty())
          throw EOleError(code, TrimMessage(text->AsString()));
        throw EOleError::FromCode(code);
      }
      const msgpack::object& result = item[3];
      if (result.type != msgpack::type::ARRAY || result.via.array.size != 2 ||
          result.via.array.ptr[1].type != msgpack::type::ARRAY)
        break;
      std::optional<Variant> value = UnpackVariant(result.via.array.ptr[0]);
      if (!value) break;
      const msgpack::object_array& after = result.via.array.ptr[1].via.array;
      for (size_t i = 0; i < args.size() && i < after.size; ++i) {
        std::optional<Variant> arg = UnpackVariant(after.ptr[i]);
        if (!arg) throw BadResponse();
        args[i] = std::move(*arg);
      }
      return std::move(*value);
    }
    if (reader_.nonparsed_size() > kMaxFrameSize + 1024) break;
    if (!ReadSome()) Disconnect();
  }
  fd_.Reset();
  throw BadResponse();
}

}  // namespace tarnvel
