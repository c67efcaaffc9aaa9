// The wire form of calls, for both sides: MessagePack-RPC over a Unix
// stream socket.
//   request       [0, msgid, method, [arg, ...]]
//   response      [1, msgid, error, result]
//   notification  [2, method, [arg, ...]]   (no response)
// error is nil or [code, description]; the code travels as an unsigned or a
// signed 32-bit integer (0x80020009 and -2147352567 are the same code).
// result is [return value, arguments after the call]: either a map from an
// argument's index (from 0) to its new value, holding the by-reference
// arguments the method changed (what quorbeld sends), or an array of every
// argument's value after the call.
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

// The largest answer a client takes: whatever a server may be set to keep.
// (What a server takes is its own limit, passed to its FrameReader.)
inline constexpr size_t kMaxAnswerSize = size_t{1} << 30;

// --- encoding --------------------------------------------------------------

void PackVariant(msgpack::packer<msgpack::sbuffer>& packer, const Variant& value);

void PackRequest(msgpack::sbuffer& out, uint32_t msgid, std::string_view method,
                 const std::vector<Variant>& args);

// A successful response: the return value and the arguments after the call,
// all of them.
void PackResult(msgpack::sbuffer& out, uint32_t msgid, const Variant& result,
                const std::vector<Variant>& args);

// A successful response carrying only the arguments whose index has its
// bit set in `changed` (bit i: argument i).
void PackChangedResult(msgpack::sbuffer& out, uint32_t msgid, const Variant& result,
                       const std::vector<Variant>& args, uint32_t changed);

// A notification: a call that gets no answer.
void PackNotification(msgpack::sbuffer& out, std::string_view method,
                      const std::vector<Variant>& args);

void PackError(msgpack::sbuffer& out, uint32_t msgid, uint32_t code,
               std::string_view description);

// --- decoding --------------------------------------------------------------

// The items of one frame (from FrameReader), referring to its bytes: valid
// while they are. Raises std::exception for bytes that are no MessagePack
// or go beyond the decoder's limits.
msgpack::object_handle UnpackFrame(std::string_view frame);
// The same with the items kept in `zone`, which the caller clears when it
// no longer needs them: no allocation per frame.
msgpack::object UnpackFrame(std::string_view frame, msgpack::zone& zone);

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
  // The arguments the answer carries, by index: all of them, or the ones
  // the method changed.
  std::vector<std::pair<uint32_t, Variant>> args;
};

// Nothing when the message is not a well-formed response.
std::optional<Response> DecodeResponse(const msgpack::object& message);

}  // namespace tarnvel
