// Turning the bytes of a connection into calls on the server object and
// their responses (the wire of rpc/wire.h). A request that is well framed but
// unfit (unknown method, wrong arguments) gets an error response; bytes that
// are no request at all end the connection.
#pragma once

#include <cstdint>
#include <string_view>

#include <msgpack.hpp>

#include "rpc/wire.h"
#include "server/quorbel_server.h"

namespace tarnvel {

// The decoding state of one connection.
class RequestDecoder {
 public:
  RequestDecoder();

  // Room for at least `size` more received bytes.
  char* Reserve(size_t size) { return reader_.Reserve(size); }
  size_t Capacity() const { return reader_.Capacity(); }
  void Received(size_t size) { reader_.Received(size); }

  // Runs the complete requests received so far and appends the responses to
  // `out`, stopping early once `out` holds `out_limit` bytes (the rest waits
  // until the client has read its answers). False when the connection must
  // end: bytes that are not a request, or a request growing past the frame
  // limit.
  bool Run(QuorbelServer& server, Session& session, msgpack::sbuffer& out,
           size_t out_limit = SIZE_MAX);

 private:
  WireReader reader_;
};

// The same for bytes given in one piece (the fuzz target and tests).
bool HandleRequestBytes(QuorbelServer& server, Session& session, std::string_view bytes,
                        msgpack::sbuffer& out);

}  // namespace tarnvel
