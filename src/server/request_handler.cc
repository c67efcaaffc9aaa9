#include "server/request_handler.h"

#include <cstring>
#include <limits>

#include "automation/ole_error.h"
#include "automation/wire.h"

namespace tarnvel {
namespace {

constexpr size_t kInitialBuffer = 64 * 1024;
constexpr int kRpcNotification = 2;

bool IsText(const msgpack::object& object) {
  return object.type == msgpack::type::STR || object.type == msgpack::type::BIN;
}

std::string_view TextOf(const msgpack::object& object) {
  if (object.type == msgpack::type::STR) return {object.via.str.ptr, object.via.str.size};
  return {object.via.bin.ptr, object.via.bin.size};
}

bool IsKind(const msgpack::object& object, int kind) {
  return object.type == msgpack::type::POSITIVE_INTEGER &&
         object.via.u64 == static_cast<uint64_t>(kind);
}

// Drops what was appended to `out` after `size` bytes (sbuffer cannot shrink).
void TruncateTo(msgpack::sbuffer& out, size_t size) {
  if (out.size() == size) return;
  msgpack::sbuffer kept;
  kept.write(out.data(), size);
  std::swap(out, kept);
}

// Runs one call and appends its response (none for a notification).
void Dispatch(QuorbelServer& server, Session& session, bool wants_reply, uint32_t msgid,
              std::string_view method, const msgpack::object_array& params,
              msgpack::sbuffer& out) {
  const size_t start = out.size();
  std::vector<Variant> args;
  args.reserve(params.size);
  try {
    for (uint32_t i = 0; i < params.size; ++i) {
      std::optional<Variant> value = UnpackVariant(params.ptr[i]);
      if (!value)
        throw EOleError(static_cast<uint32_t>(OleCode::kTypeMismatch),
                        "Argument " + std::to_string(i + 1) + " has a type calls do not carry");
      args.push_back(std::move(*value));
    }
    const Variant result = server.Invoke(session, method, args);
    if (!wants_reply) return;
    PackResult(out, msgid, result, args);
    if (out.size() - start > kMaxFrameSize) {
      TruncateTo(out, start);
      PackError(out, msgid, static_cast<uint32_t>(OleCode::kException),
                "The result is larger than a response may be");
    }
  } catch (const EOleError& error) {
    TruncateTo(out, start);
    if (wants_reply) PackError(out, msgid, error.code(), error.Message());
  } catch (const std::exception& error) {
    TruncateTo(out, start);
    if (wants_reply) PackError(out, msgid, static_cast<uint32_t>(OleCode::kException), error.what());
  }
}

// One decoded message; false when it is not a request at all.
bool HandleMessage(QuorbelServer& server, Session& session, const msgpack::object& message,
                   msgpack::sbuffer& out) {
  if (message.type != msgpack::type::ARRAY) return false;
  const msgpack::object_array& items = message.via.array;
  if (items.size == 4 && IsKind(items.ptr[0], kRpcRequest)) {
    const msgpack::object& msgid = items.ptr[1];
    if (msgid.type != msgpack::type::POSITIVE_INTEGER ||
        msgid.via.u64 > std::numeric_limits<uint32_t>::max() || !IsText(items.ptr[2]) ||
        items.ptr[3].type != msgpack::type::ARRAY)
      return false;
    Dispatch(server, session, true, static_cast<uint32_t>(msgid.via.u64), TextOf(items.ptr[2]),
             items.ptr[3].via.array, out);
    return true;
  }
  if (items.size == 3 && IsKind(items.ptr[0], kRpcNotification)) {
    if (!IsText(items.ptr[1]) || items.ptr[2].type != msgpack::type::ARRAY) return false;
    Dispatch(server, session, false, 0, TextOf(items.ptr[1]), items.ptr[2].via.array, out);
    return true;
  }
  return false;
}

}  // namespace

RequestDecoder::RequestDecoder() : unpacker_(nullptr, nullptr, kInitialBuffer, WireUnpackLimit()) {}

char* RequestDecoder::Reserve(size_t size) {
  unpacker_.reserve_buffer(size);
  return unpacker_.buffer();
}

size_t RequestDecoder::Capacity() const { return unpacker_.buffer_capacity(); }

void RequestDecoder::Received(size_t size) { unpacker_.buffer_consumed(size); }

bool RequestDecoder::Run(QuorbelServer& server, Session& session, msgpack::sbuffer& out,
                         size_t out_limit) {
  try {
    msgpack::object_handle handle;
    while (out.size() < out_limit && unpacker_.next(handle)) {
      if (!HandleMessage(server, session, handle.get(), out)) return false;
    }
  } catch (const std::exception&) {
    // Malformed bytes or a length beyond the decoder's limits.
    return false;
  }
  return unpacker_.nonparsed_size() <= kMaxFrameSize;
}

bool HandleRequestBytes(QuorbelServer& server, Session& session, std::string_view bytes,
                        msgpack::sbuffer& out) {
  RequestDecoder decoder;
  while (!bytes.empty()) {
    const size_t chunk = std::min<size_t>(bytes.size(), kInitialBuffer);
    std::memcpy(decoder.Reserve(chunk), bytes.data(), chunk);
    decoder.Received(chunk);
    bytes.remove_prefix(chunk);
    if (!decoder.Run(server, session, out)) return false;
  }
  return true;
}

}  // namespace tarnvel
