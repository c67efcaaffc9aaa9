// The wire form of calls: MessagePack-RPC over a Unix stream socket.
//   request  [0, msgid, method, [arg, ...]]
//   response [1, msgid, error, result]
// error is nil or [code, description]; result is [return value, [every
// argument's value after the call]]. Values: nil (empty and null alike),
// integer (signed 32-bit), boolean, text (sent as str, read from str or bin;
// raw bytes, no encoding implied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <msgpack.hpp>

#include "automation/variant.h"

namespace tarnvel {

inline constexpr int kRpcRequest = 0;
inline constexpr int kRpcResponse = 1;

// The largest message either side accepts: a request or a response that
// would need more bytes ends the connection.
inline constexpr size_t kMaxFrameSize = size_t{64} << 20;

// Limits for the decoder, so that a hostile length field cannot make it
// allocate more than a frame may hold.
msgpack::unpack_limit WireUnpackLimit();

void PackVariant(msgpack::packer<msgpack::sbuffer>& packer, const Variant& value);

// A wire value as a Variant; nothing when it is of a kind calls do not carry
// (float, array, map, ext, integer outside the 32-bit range).
std::optional<Variant> UnpackVariant(const msgpack::object& object);

void PackRequest(msgpack::sbuffer& out, uint32_t msgid, std::string_view method,
                 const std::vector<Variant>& args);

// A successful response: the return value and the arguments after the call.
void PackResult(msgpack::sbuffer& out, uint32_t msgid, const Variant& result,
                const std::vector<Variant>& args);

void PackError(msgpack::sbuffer& out, uint32_t msgid, uint32_t code,
               std::string_view description);

}  // namespace tarnvel
