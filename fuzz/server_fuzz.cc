// Feeds arbitrary bytes to the server's request decoding and dispatch, on an
// in-process server object over a store in a temporary directory. Every
// input runs on a fresh connection state (its own group handles).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "server/request_handler.h"

namespace {

tarnvel::QuorbelServer& Server() {
  static std::unique_ptr<tarnvel::QuorbelServer> server = [] {
    char name[] = "/tmp/server-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) abort();
    // A small article limit, so that inputs reach the passing over of
    // requests that are too large.
    return std::make_unique<tarnvel::QuorbelServer>(name, tarnvel::ServerLimits{4096});
  }();
  return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnvel::Session session;
  msgpack::sbuffer out;
  tarnvel::HandleRequestBytes(Server(), session,
                              std::string_view(reinterpret_cast<const char*>(data), size), out);
  return 0;
}
