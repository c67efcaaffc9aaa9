/*
 * Encodes calls, results and errors as four-item MessagePack arrays and decodes single wire values
 * back into Variants. The Pack functions append to the buffer they are given without clearing it,
 * and all of them write values through PackVariant. UnpackVariant takes one decoded object, and
 * WireUnpackLimit bounds how much the decoder may allocate for a frame.
 */
#include "automation/wire.h"

#include <limits>

namespace tarnvel {

msgpack::unpack_limit WireUnpackLimit() {
  // array: a request or response has 4 items, a call at most a few dozen
  // arguments; map: never used; str/bin: a whole frame; ext: never used;
  // depth: response -> result -> argument list -> value.
  return msgpack::unpack_limit(1024, 64, kMaxFrameSize, kMaxFrameSize, 1024, 8);
}

// Empty and null both go out as nil, so a reader cannot tell them apart.
void PackVariant(msgpack::packer<msgpack::sbuffer>& packer, const Variant& value) {
  switch (value.type()) {
    case Variant::Type::kEmpty:
    case Variant::Type::kNull: packer.pack_nil(); break;
    case Variant::Type::kInteger: packer.pack_int32(value.integer()); break;
    case Variant::Type::kBoolean:
      if (value.boolean()) packer.pack_true(); else packer.pack_false();
      break;
    case Variant::Type::kString: {
      const std::string& text = value.string();
      packer.pack_str(static_cast<uint32_t>(text.size()));
      packer.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
      break;
    }
  }
}

std::optional<Variant> UnpackVariant(const msgpack::object& object) {
  switch (object.type) {
    case msgpack::type::NIL: return Variant();
    case msgpack::type::BOOLEAN: return Variant(object.via.boolean);
    // Values above INT32_MAX give nothing: 2147483647 is read, 2147483648 is not.
    case msgpack::type::POSITIVE_INTEGER:
      if (object.via.u64 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
      return Variant(static_cast<int32_t>(object.via.u64));
    // -2147483648 is the lowest value read; -2147483649 gives nothing.
    case msgpack::type::NEGATIVE_INTEGER:
      if (object.via.i64 < std::numeric_limits<int32_t>::min()) return std::nullopt;
      return Variant(static_cast<int32_t>(object.via.i64));
    case msgpack::type::STR:
      return Variant(std::string(object.via.str.ptr, object.via.str.size));
    // Bin is read as text as well, with its bytes kept as they are.
    case msgpack::type::BIN:
      return Variant(std::string(object.via.bin.ptr, object.via.bin.size));
    // Floats, arrays, maps and ext give nothing, and the caller decides what that means.
    default: return std::nullopt;
  }
}

// Gives [0, msgid, method, [args]]; method and argument count are cast to 32 bits.
void PackRequest(msgpack::sbuffer& out, uint32_t msgid, std::string_view method,
                 const std::vector<Variant>& args) {
  msgpack::packer<msgpack::sbuffer> packer(out);
  packer.pack_array(4);
  packer.pack_int(kRpcRequest);
  packer.pack_uint32(msgid);
  packer.pack_str(static_cast<uint32_t>(method.size()));
  packer.pack_str_body(method.data(), static_cast<uint32_t>(method.size()));
  packer.pack_array(static_cast<uint32_t>(args.size()));
  for (const Variant& arg : args) PackVariant(packer, arg);
}

// The error slot is nil, and the result is the pair [return value, [every argument after the
// call]], so the caller can write arguments back by position.
void PackResult(msgpack::sbuffer& out, uint32_t msgid, const Variant& result,
                const std::vector<Variant>& args) {
  msgpack::packer<msgpack::sbuffer> packer(out);
  packer.pack_array(4);
  packer.pack_int(kRpcResponse);
  packer.pack_uint32(msgid);
  packer.pack_nil();
  packer.pack_array(2);
  PackVariant(packer, result);
  packer.pack_array(static_cast<uint32_t>(args.size()));
  for (const Variant& arg : args) PackVariant(packer, arg);
}

// The error slot is [code, description] and the result slot is nil, the reverse of PackResult.
void PackError(msgpack::sbuffer& out, uint32_t msgid, uint32_t code,
               std::string_view description) {
  msgpack::packer<msgpack::sbuffer> packer(out);
  packer.pack_array(4);
  packer.pack_int(kRpcResponse);
  packer.pack_uint32(msgid);
  packer.pack_array(2);
  packer.pack_uint32(code);
  packer.pack_str(static_cast<uint32_t>(description.size()));
  packer.pack_str_body(description.data(), static_cast<uint32_t>(description.size()));
  packer.pack_nil();
}

}  // namespace tarnvel
