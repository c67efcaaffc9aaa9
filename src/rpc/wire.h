// The wire form of calls, for both sides: MessagePack-RPC over a Unix
// stream socket.
//   request       [0, msgid, method, [arg, ...]]
//   response      [1, msgid, error, result]
//   notification  [2, method, [arg, ...]]   (no response)
// error is nil or [code, description]; the code travels as an unsigned or a
// signed 32-bit integer (0x80020009 and -2147352567 are the same code).
// result is [return value, [every argument's value after the call]].
// Values: nil (empty and null alike), integer (signed 32-bit), boolean, text
// (sent as str, read from str or bin; raw bytes, no encoding implied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <msgpack.hpp>

#include "rpc/variant.h"

namespace tarnvel {

inline constexpr int kRpcRequest = 0;
inline constexpr int kRpcResponse = 1;
inline constexpr int kRpcNotification = 2;

// The largest message either side accepts: a request or a response that
// would need more bytes ends the connection.
inline constexpr size_t kMaxFrameSize = size_t{64} << 20;

// --- encoding --------------------------------------------------------------

void PackVariant(msgpack::packer<msgpack::sbuffer>& packer, const Variant& value);

void PackRequest(msgpack::sbuffer& out, uint32_t msgid, std::string_view method,
                 const std::vector<Variant>& args);

// A successful response: the return value and the arguments after the call.
void PackResult(msgpack::sbuffer& out, uint32_t msgid, const Variant& result,
                const std::vector<Variant>& args);

void PackError(msgpack::sbuffer& out, uint32_t msgid, uint32_t code,
               std::string_view description);

// --- decoding --------------------------------------------------------------

// A wire value as a Variant; nothing when it is of a kind calls do not carry
// (float, array, map, ext, integer outside the 32-bit range).
std::optional<Variant> UnpackVariant(const msgpack::object& object);

// A request or a notification, as views into the decoded message.
struct Request {
  bool wants_reply = true;  // false for a notification
  uint32_t msgid = 0;       // 0 for a notification
  std::string_view method;
  const msgpack::object_array* params = nullptr;
};

// Nothing when the message is neither a request nor a notification.
std::optional<Request> DecodeRequest(const msgpack::object& message);

// The arguments of a request as values. An argument of a kind calls do not
// carry raises EOleError (type mismatch) naming it.
std::vector<Variant> DecodeArguments(const msgpack::object_array& params);

struct CallError {
  uint32_t code = 0;
  std::string description;  // empty when the server sent none
};

struct Response {
  uint32_t msgid = 0;
  std::optional<CallError> error;
  Variant result;
  std::vector<Variant> args;  // every argument's value after the call
};

// Nothing when the message is not a well-formed response.
std::optional<Response> DecodeResponse(const msgpack::object& message);

// The decoding state of one direction of a connection: bytes go in as they
// arrive, whole messages come out. Limits keep a hostile length field from
// making it allocate more than a frame may hold.
class WireReader {
 public:
  explicit WireReader(size_t initial_buffer = 64 * 1024);

  // Room for at least `size` more received bytes.
  char* Reserve(size_t size);
  // Where received bytes go, and how many fit there now.
  char* Buffer();
  size_t Capacity() const;
  void Received(size_t size);

  // The next complete message; false while more bytes are needed. Bytes
  // that are no MessagePack, or lengths beyond the limits, raise
  // std::exception.
  bool Next(msgpack::object_handle& message);

  // Bytes received and not yet taken as a message.
  size_t Unparsed() const;

 private:
  msgpack::unpacker unpacker_;
};

}  // namespace tarnvel
