/*
 * Packs and decodes MessagePack-RPC messages for automation calls. A request is an array of kind,
 * msgid, method and argument list, and a notification drops the msgid. A response carries the
 * kind, the msgid, an error pair or nil, and a result pair of value and arguments after the call.
 * Decoding runs in two stages. UnpackFrame parses a frame under kUnpackLimit into objects whose
 * texts still point into the frame. DecodeRequest or DecodeResponse then checks the shape and
 * copies values into Variants. So the frame must outlive the unpacked objects and anything
 * pointing into them.
 */
#include "rpc/wire.h"

#include <limits>

#include "rpc/ole_error.h"

namespace tarnvel {
namespace {

// array: a request or response has 4 items, a call at most a few dozen
// arguments; map: the changed arguments; str/bin: a whole answer; ext: never
// used; depth: response -> result -> argument list -> value.
const msgpack::unpack_limit kUnpackLimit(1024, 64, kMaxAnswerSize, kMaxAnswerSize, 1024, 8);

// Texts refer to the frame's bytes instead of being copied into the zone:
// they are copied once, into the values the caller keeps.
bool ReferToFrame(msgpack::type::object_type, size_t, void*) { return true; }

// Texts always go out as str, never bin, whatever their bytes hold; the readers here accept
// either.
void PackText(msgpack::packer<msgpack::sbuffer>& packer, std::string_view text) {
  packer.pack_str(static_cast<uint32_t>(text.size()));
  packer.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
}

// On input, str and bin both count as text, so a peer may send raw bytes as either.
bool IsText(const msgpack::object& object) {
  return object.type == msgpack::type::STR || object.type == msgpack::type::BIN;
}

std::string_view TextOf(const msgpack::object& object) {
  if (object.type == msgpack::type::STR) return {object.via.str.ptr, object.via.str.size};
  return {object.via.bin.ptr, object.via.bin.size};
}

// Only a non-negative integer can equal a kind, because msgpack-c stores every non-negative value
// as POSITIVE_INTEGER.
bool IsKind(const msgpack::object& object, int kind) {
  return object.type == msgpack::type::POSITIVE_INTEGER &&
         object.via.u64 == static_cast<uint64_t>(kind);
}

// A msgid or an argument index: an unsigned 32-bit integer.
std::optional<uint32_t> MessageId(const msgpack::object& object) {
  if (object.type != msgpack::type::POSITIVE_INTEGER ||
      object.via.u64 > std::numeric_limits<uint32_t>::max())
    return std::nullopt;
  return static_cast<uint32_t>(object.via.u64);
}

// A code as either side may send it: unsigned, or the same 32 bits signed.
std::optional<uint32_t> ErrorCode(const msgpack::object& object) {
  // A negative value is taken as its 32-bit pattern: -2147352567 becomes 0x80020009 (kException).
  // Anything above UINT32_MAX or below INT32_MIN yields nullopt.
  if (object.type == msgpack::type::POSITIVE_INTEGER &&
      object.via.u64 <= std::numeric_limits<uint32_t>::max())
    return static_cast<uint32_t>(object.via.u64);
  if (object.type == msgpack::type::NEGATIVE_INTEGER &&
      object.via.i64 >= std::numeric_limits<int32_t>::min())
    return static_cast<uint32_t>(static_cast<int32_t>(object.via.i64));
  return std::nullopt;
}

}  // namespace

// Empty and null both go out as nil, and UnpackVariant reads nil back as empty, so the distinction
// does not survive the wire.
void PackVariant(msgpack::packer<msgpack::sbuffer>& packer, const Variant& value) {
  switch (value.type()) {
    case Variant::Type::kEmpty:
    case Variant::Type::kNull: packer.pack_nil(); break;
    case Variant::Type::kInteger: packer.pack_int32(value.integer()); break;
    case Variant::Type::kBoolean:
      if (value.boolean()) packer.pack_true(); else packer.pack_false();
      break;
    case Variant::Type::kString: PackText(packer, value.string()); break;
  }
}

void PackRequest(msgpack::sbuffer& out, uint32_t msgid, std::string_view method,
                 const std::vector<Variant>& args) {
  // The packer appends to out, so a caller that reuses the buffer must clear it first.
  msgpack::packer<msgpack::sbuffer> packer(out);
  packer.pack_array(4);
  packer.pack_int(kRpcRequest);
  packer.pack_uint32(msgid);
  PackText(packer, method);
  packer.pack_array(static_cast<uint32_t>(args.size()));
  for (const Variant& arg : args) PackVariant(packer, arg);
}

namespace {

// [1, msgid, nil, [result, ...: what follows is the arguments after the call.
void PackResultHead(msgpack::packer<msgpack::sbuffer>& packer, uint32_t msgid,
                    const Variant& result) {
  // The outer array announces 4 items and the inner result array 2. Its second item, the arguments
  // after the call, is left to the caller, who must write exactly one value next.
  packer.pack_array(4);
  packer.pack_int(kRpcResponse);
  packer.pack_uint32(msgid);
  packer.pack_nil();
  packer.pack_array(2);
  PackVariant(packer, result);
}

}  // namespace

void PackResult(msgpack::sbuffer& out, uint32_t msgid, const Variant& result,
                const std::vector<Variant>& args) {
  msgpack::packer<msgpack::sbuffer> packer(out);
  PackResultHead(packer, msgid, result);
  packer.pack_array(static_cast<uint32_t>(args.size()));
  for (const Variant& arg : args) PackVariant(packer, arg);
}

void PackChangedResult(msgpack::sbuffer& out, uint32_t msgid, const Variant& result,
                       const std::vector<Variant>& args, uint32_t changed) {
  msgpack::packer<msgpack::sbuffer> packer(out);
  PackResultHead(packer, msgid, result);
  uint32_t count = 0;
  // Only the first 32 arguments can be marked, one bit each. The count is packed before the pairs,
  // so both loops must keep the same bounds. With changed = 0b101 and three arguments, the map is
  // {0: args[0], 2: args[2]}.
  for (size_t i = 0; i < args.size() && i < 32; ++i) count += (changed >> i) & 1;
  packer.pack_map(count);
  for (size_t i = 0; i < args.size() && i < 32; ++i) {
    if (((changed >> i) & 1) == 0) continue;
    packer.pack_uint32(static_cast<uint32_t>(i));
    PackVariant(packer, args[i]);
  }
}

void PackNotification(msgpack::sbuffer& out, std::string_view method,
                      const std::vector<Variant>& args) {
  msgpack::packer<msgpack::sbuffer> packer(out);
  packer.pack_array(3);
  packer.pack_int(kRpcNotification);
  PackText(packer, method);
  packer.pack_array(static_cast<uint32_t>(args.size()));
  for (const Variant& arg : args) PackVariant(packer, arg);
}

// The code is packed unsigned, so ErrorCode on the reading side takes it by its first branch. The
// result slot is nil.
void PackError(msgpack::sbuffer& out, uint32_t msgid, uint32_t code,
               std::string_view description) {
  msgpack::packer<msgpack::sbuffer> packer(out);
  packer.pack_array(4);
  packer.pack_int(kRpcResponse);
  packer.pack_uint32(msgid);
  packer.pack_array(2);
  packer.pack_uint32(code);
  PackText(packer, description);
  packer.pack_nil();
}

// Integers outside int32_t, floats, arrays, maps and ext give nullopt, which callers treat as a
// type error or a malformed message.
std::optional<Variant> UnpackVariant(const msgpack::object& object) {
  switch (object.type) {
    case msgpack::type::NIL: return Variant();
    case msgpack::type::BOOLEAN: return Variant(object.via.boolean);
    case msgpack::type::POSITIVE_INTEGER:
      if (object.via.u64 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
      return Variant(static_cast<int32_t>(object.via.u64));
    case msgpack::type::NEGATIVE_INTEGER:
      if (object.via.i64 < std::numeric_limits<int32_t>::min()) return std::nullopt;
      return Variant(static_cast<int32_t>(object.via.i64));
    case msgpack::type::STR:
    case msgpack::type::BIN: return Variant(std::string(TextOf(object)));
    default: return std::nullopt;
  }
}

// The handle owns the zone of parsed objects, but texts point into frame. Malformed bytes or a
// breach of kUnpackLimit make msgpack::unpack throw.
msgpack::object_handle UnpackFrame(std::string_view frame) {
  size_t offset = 0;
  return msgpack::unpack(frame.data(), frame.size(), offset, ReferToFrame, nullptr, kUnpackLimit);
}

// The same parse, but the objects live in the caller's zone, which must outlive their use along
// with the frame.
msgpack::object UnpackFrame(std::string_view frame, msgpack::zone& zone) {
  size_t offset = 0;
  return msgpack::unpack(zone, frame.data(), frame.size(), offset, ReferToFrame, nullptr,
                         kUnpackLimit);
}

// Only a 4-item request or a 3-item notification is accepted. params points into message's
// objects, so message must outlive the Request.
std::optional<Request> DecodeRequest(const msgpack::object& message) {
  if (message.type != msgpack::type::ARRAY) return std::nullopt;
  const msgpack::object_array& items = message.via.array;
  Request request;
  if (items.size == 4 && IsKind(items.ptr[0], kRpcRequest)) {
    const std::optional<uint32_t> msgid = MessageId(items.ptr[1]);
    if (!msgid || !IsText(items.ptr[2]) || items.ptr[3].type != msgpack::type::ARRAY)
      return std::nullopt;
    request.msgid = *msgid;
    request.method = TextOf(items.ptr[2]);
    request.params = &items.ptr[3].via.array;
    return request;
  }
  if (items.size == 3 && IsKind(items.ptr[0], kRpcNotification)) {
    if (!IsText(items.ptr[1]) || items.ptr[2].type != msgpack::type::ARRAY) return std::nullopt;
    request.wants_reply = false;
    request.method = TextOf(items.ptr[1]);
    request.params = &items.ptr[2].via.array;
    return request;
  }
  return std::nullopt;
}

// Either every argument converts or the call throws a type-mismatch EOleError naming the 1-based
// position; a float in second place gives "Argument 2 has a type calls do not carry".
std::vector<Variant> DecodeArguments(const msgpack::object_array& params) {
  std::vector<Variant> args;
  args.reserve(params.size);
  for (uint32_t i = 0; i < params.size; ++i) {
    std::optional<Variant> value = UnpackVariant(params.ptr[i]);
    if (!value)
      throw EOleError(static_cast<uint32_t>(OleCode::kTypeMismatch),
                      "Argument " + std::to_string(i + 1) + " has a type calls do not carry");
    args.push_back(std::move(*value));
  }
  return args;
}

std::optional<Response> DecodeResponse(const msgpack::object& message) {
  // The size check must come first, since the lines below read item[0] to item[3] unchecked.
  if (message.type != msgpack::type::ARRAY || message.via.array.size != 4) return std::nullopt;
  const msgpack::object* item = message.via.array.ptr;
  const std::optional<uint32_t> msgid = MessageId(item[1]);
  if (!IsKind(item[0], kRpcResponse) || !msgid) return std::nullopt;
  Response response;
  response.msgid = *msgid;

  const msgpack::object& error = item[2];
  if (error.type != msgpack::type::NIL) {
    if (error.type != msgpack::type::ARRAY || error.via.array.size != 2) return std::nullopt;
    const std::optional<uint32_t> code = ErrorCode(error.via.array.ptr[0]);
    if (!code) return std::nullopt;
    const std::optional<Variant> text = UnpackVariant(error.via.array.ptr[1]);
    // An error response is returned without looking at item 3. A description that is an integer 5
    // reads "5", and one of an unsupported type reads as empty.
    response.error = CallError{*code, text ? text->AsString() : std::string()};
    return response;
  }

  // The whole response is rejected unless result is a value/after pair and every value converts. A
  // list after yields pairs (0, a0), (1, a1), and so on; a map yields the indexes
  // PackChangedResult wrote.
  const msgpack::object& result = item[3];
  if (result.type != msgpack::type::ARRAY || result.via.array.size != 2) return std::nullopt;
  std::optional<Variant> value = UnpackVariant(result.via.array.ptr[0]);
  if (!value) return std::nullopt;
  response.result = std::move(*value);
  const msgpack::object& after = result.via.array.ptr[1];
  if (after.type == msgpack::type::ARRAY) {
    response.args.reserve(after.via.array.size);
    for (uint32_t i = 0; i < after.via.array.size; ++i) {
      std::optional<Variant> arg = UnpackVariant(after.via.array.ptr[i]);
      if (!arg) return std::nullopt;
      response.args.emplace_back(i, std::move(*arg));
    }
  } else if (after.type == msgpack::type::MAP) {
    response.args.reserve(after.via.map.size);
    for (uint32_t i = 0; i < after.via.map.size; ++i) {
      const msgpack::object_kv& entry = after.via.map.ptr[i];
      // Map keys must be unsigned 32-bit integers. They are kept as sent, in map order.
      const std::optional<uint32_t> index = MessageId(entry.key);
      std::optional<Variant> arg = UnpackVariant(entry.val);
      if (!index || !arg) return std::nullopt;
      response.args.emplace_back(*index, std::move(*arg));
    }
  } else {
    return std::nullopt;
  }
  return response;
}

}  // namespace tarnvel
