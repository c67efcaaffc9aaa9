// Turning the bytes of a connection into calls on the server object and
// their answers (the wire of rpc/wire.h). Every request already received is
// run in one pass; a run of NewsImport requests shares one store transaction
// and is answered after its commit. A request that is well framed but unfit
// (unknown method, wrong arguments) gets an error answer; a request over the
// size limit is passed over unrun and answered (NewsImport: refused, false);
// bytes that are no request at all end the connection.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <msgpack.hpp>

#include "rpc/frame_reader.h"
#include "rpc/wire.h"
#include "server/quorbel_server.h"

namespace tarnvel {

// The decoding state of one connection.
class RequestDecoder {
 public:
  explicit RequestDecoder(size_t max_request = ServerLimits().MaxRequestSize());

  // Room for at least `size` more received bytes.
  char* Reserve(size_t size) { return reader_.Reserve(size); }
  size_t Capacity() const { return reader_.Capacity(); }
  void Received(size_t size) { reader_.Received(size); }

  // Runs the complete requests received so far and appends the answers to
  // `out`, stopping early once `out` holds `out_limit` bytes (the rest waits
  // until the client has read its answers). False when the connection must
  // end: bytes that are not a request.
  bool Run(QuorbelServer& server, Session& session, msgpack::sbuffer& out,
           size_t out_limit = SIZE_MAX);

 private:
  // A NewsImport request waiting for the others at hand (its items live
  // in zone_ until the run ends).
  struct PendingImport {
    Request request;
  };

  void RunImports(QuorbelServer& server, Session& session, msgpack::sbuffer& out);
  bool AnswerOversized(QuorbelServer& server, Session& session, const OversizedFrame& frame,
                       msgpack::sbuffer& out);

  FrameReader reader_;
  msgpack::zone zone_;  // the items of the requests of one run
  std::vector<PendingImport> imports_;
};

// The same for bytes given in one piece (the fuzz target and tests).
bool HandleRequestBytes(QuorbelServer& server, Session& session, std::string_view bytes,
                        msgpack::sbuffer& out);

}  // namespace tarnvel
