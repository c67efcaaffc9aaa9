#include "server/request_handler.h"

#include <cstring>

#include "rpc/ole_error.h"

namespace tarnvel {
namespace {

constexpr size_t kInitialBuffer = 64 * 1024;

// Drops what was appended to `out` after `size` bytes (sbuffer cannot shrink).
void TruncateTo(msgpack::sbuffer& out, size_t size) {
  if (out.size() == size) return;
  msgpack::sbuffer kept;
  kept.write(out.data(), size);
  std::swap(out, kept);
}

// Runs one call and appends its response (none for a notification).
void Dispatch(QuorbelServer& server, Session& session, const Request& request,
              msgpack::sbuffer& out) {
  const size_t start = out.size();
  try {
    std::vector<Variant> args = DecodeArguments(*request.params);
    const Variant result = server.Invoke(session, request.method, args);
    if (!request.wants_reply) return;
    PackResult(out, request.msgid, result, args);
    if (out.size() - start > kMaxFrameSize) {
      TruncateTo(out, start);
      PackError(out, request.msgid, static_cast<uint32_t>(OleCode::kException),
                "The result is larger than a response may be");
    }
  } catch (const EOleError& error) {
    TruncateTo(out, start);
    if (request.wants_reply) PackError(out, request.msgid, error.code(), error.Message());
  } catch (const std::exception& error) {
    TruncateTo(out, start);
    if (request.wants_reply)
      PackError(out, request.msgid, static_cast<uint32_t>(OleCode::kException), error.what());
  }
}

}  // namespace

RequestDecoder::RequestDecoder() : reader_(kInitialBuffer) {}

bool RequestDecoder::Run(QuorbelServer& server, Session& session, msgpack::sbuffer& out,
                         size_t out_limit) {
  try {
    msgpack::object_handle handle;
    while (out.size() < out_limit && reader_.Next(handle)) {
      const std::optional<Request> request = DecodeRequest(handle.get());
      if (!request) return false;
      Dispatch(server, session, *request, out);
    }
  } catch (const std::exception&) {
    // Malformed bytes or a length beyond the decoder's limits.
    return false;
  }
  return reader_.Unparsed() <= kMaxFrameSize;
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
