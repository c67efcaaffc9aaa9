#include "server/request_handler.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/ascii.h"
#include "rpc/ole_error.h"

namespace tarnvel {
namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr char kNotRun[] = "Not run: an earlier call of this connection failed";

constexpr uint32_t kExceptionCode = static_cast<uint32_t>(OleCode::kException);

bool IsImport(const Request& request) { return EqualsIgnoreAsciiCase(request.method, "NewsImport"); }

// What became of one call: its value, or its failure.
struct Outcome {
  uint32_t msgid = 0;
  bool failed = false;
  Variant value;
  uint32_t changed = 0;
  std::vector<Variant> args;
  uint32_t code = 0;
  std::string description;

  void Fail(uint32_t error_code, std::string text) {
    failed = true;
    code = error_code;
    description = std::move(text);
    value = Variant();
    args.clear();
  }
  bool Stored() const { return !failed && value.type() == Variant::Type::kBoolean && value.boolean(); }
};

// Runs one call; a failure halts the connection when it asked for that.
Outcome RunCall(QuorbelServer& server, Session& session, const Request& request) {
  Outcome outcome;
  outcome.msgid = request.msgid;
  if (session.halted && !EqualsIgnoreAsciiCase(request.method, "ControlHaltOnError")) {
    outcome.Fail(kExceptionCode, kNotRun);
    return outcome;
  }
  try {
    outcome.args = DecodeArguments(*request.params);
    outcome.value = server.Invoke(session, request.method, outcome.args, &outcome.changed);
  } catch (const EOleError& error) {
    outcome.Fail(error.code(), error.Message());
  } catch (const std::exception& error) {
    outcome.Fail(kExceptionCode, error.what());
  }
  if (outcome.failed && session.halt_on_error) session.halted = true;
  return outcome;
}

// Drops what was appended to `out` after `size` bytes (sbuffer cannot shrink).
void TruncateTo(msgpack::sbuffer& out, size_t size) {
  if (out.size() == size) return;
  msgpack::sbuffer kept;
  kept.write(out.data(), size);
  std::swap(out, kept);
}

void Answer(const Outcome& outcome, msgpack::sbuffer& out) {
  if (outcome.failed) {
    PackError(out, outcome.msgid, outcome.code, outcome.description);
    return;
  }
  const size_t start = out.size();
  PackChangedResult(out, outcome.msgid, outcome.value, outcome.args, outcome.changed);
  if (out.size() - start > kMaxAnswerSize) {
    TruncateTo(out, start);
    PackError(out, outcome.msgid, kExceptionCode, "The result is larger than an answer may be");
  }
}

}  // namespace

RequestDecoder::RequestDecoder(size_t max_request) : reader_(max_request) {}

bool RequestDecoder::Run(QuorbelServer& server, Session& session, msgpack::sbuffer& out,
                         size_t out_limit) {
  bool fit = true;
  zone_.clear();
  while (fit && out.size() < out_limit) {
    std::string_view frame;
    OversizedFrame oversized;
    const FrameReader::Result result = reader_.Next(frame, oversized);
    if (result == FrameReader::Result::kNeedMore) break;
    if (result == FrameReader::Result::kMalformed) {
      fit = false;
      break;
    }
    if (result == FrameReader::Result::kOversized) {
      RunImports(server, session, out);
      fit = AnswerOversized(server, session, oversized, out);
      continue;
    }
    msgpack::object message;
    try {
      message = UnpackFrame(frame, zone_);
    } catch (const std::exception&) {
      fit = false;
      break;
    }
    const std::optional<Request> request = DecodeRequest(message);
    if (!request) {
      fit = false;
      break;
    }
    if (request->wants_reply && IsImport(*request)) {
      imports_.push_back(PendingImport{*request});
      continue;
    }
    RunImports(server, session, out);
    const Outcome outcome = RunCall(server, session, *request);
    if (request->wants_reply) Answer(outcome, out);
  }
  // Answers to what came before bad bytes still go out.
  RunImports(server, session, out);
  return fit;
}

// The imports at hand run in one transaction and are answered after its
// commit, so that true still means stored. When the transaction is lost
// (a failed commit, or the store taking it back whole), every import of
// it that was answered true is answered with the failure instead.
void RequestDecoder::RunImports(QuorbelServer& server, Session& session, msgpack::sbuffer& out) {
  if (imports_.empty()) return;
  std::vector<Outcome> outcomes;
  outcomes.reserve(imports_.size());
  if (imports_.size() == 1) {
    outcomes.push_back(RunCall(server, session, imports_.front().request));
  } else {
    const auto fail_batch = [&](size_t until, const std::string& description) {
      for (size_t i = 0; i < until; ++i) {
        if (outcomes[i].Stored()) outcomes[i].Fail(kExceptionCode, description);
      }
      if (session.halt_on_error) session.halted = true;
    };
    std::optional<QuorbelServer::ImportBatch> batch(std::in_place, server);
    size_t in_batch = 0;  // the outcomes whose imports the batch holds
    for (const PendingImport& pending : imports_) {
      outcomes.push_back(RunCall(server, session, pending.request));
      if (!batch) continue;
      in_batch = outcomes.size();
      if (outcomes.back().failed && batch->Lost()) {
        fail_batch(in_batch, outcomes.back().description);
        batch.reset();
      }
    }
    if (batch) {
      try {
        batch->Commit();
      } catch (const std::exception& error) {
        fail_batch(in_batch, error.what());
      }
    }
  }
  for (const Outcome& outcome : outcomes) Answer(outcome, out);
  imports_.clear();
}

// A frame over the limit was passed over unrun: a request gets its answer,
// a notification none; anything else ends the connection.
bool RequestDecoder::AnswerOversized(QuorbelServer& server, Session& session,
                                     const OversizedFrame& frame, msgpack::sbuffer& out) {
  if (frame.kind == kRpcNotification) return true;
  if (frame.kind != kRpcRequest || !frame.msgid) return false;
  if (session.halted) {
    PackError(out, *frame.msgid, kExceptionCode, kNotRun);
  } else if (frame.method && EqualsIgnoreAsciiCase(*frame.method, "NewsImport")) {
    // Too large to store is a refusal like any other, not a failure.
    PackChangedResult(out, *frame.msgid,
                      server.RefuseOversizedImport(frame.first_argument_head, frame.size), {}, 0);
  } else {
    PackError(out, *frame.msgid, kExceptionCode,
              "The request is larger than the server accepts (" + std::to_string(frame.size) +
                  " bytes)");
    if (session.halt_on_error) session.halted = true;
  }
  return true;
}

bool HandleRequestBytes(QuorbelServer& server, Session& session, std::string_view bytes,
                        msgpack::sbuffer& out) {
  RequestDecoder decoder(server.limits().MaxRequestSize());
  while (!bytes.empty()) {
    const size_t chunk = std::min<size_t>(bytes.size(), kChunk);
    std::memcpy(decoder.Reserve(chunk), bytes.data(), chunk);
    decoder.Received(chunk);
    bytes.remove_prefix(chunk);
    if (!decoder.Run(server, session, out)) return false;
  }
  return true;
}

}  // namespace tarnvel
