// quorbeld's connection loop: one thread, epoll over the listening socket,
// every client connection and a signal descriptor. Calls run one at a time
// to completion, so the store sees one writer and needs no locking; a
// client that sends half a request or reads its answers slowly holds up no
// one else.
#pragma once

#include <chrono>

#include "sys/unique_fd.h"
#include "server/polled_service.h"
#include "server/quorbel_server.h"

namespace tarnvel {

struct LoopOptions {
  // After answering, keep polling without sleeping for this long: a client
  // that calls again at once is served without the wake-up of a sleeping
  // thread.
  std::chrono::microseconds spin{0};
  // Served in the same thread when its descriptor is ready (the news service).
  PolledService* service = nullptr;
};

// Serves `listener` until SIGTERM, SIGINT or SIGHUP arrives on `signals` (a
// signalfd). Every connection is closed on return.
void ServeConnections(QuorbelServer& server, int listener, int signals, LoopOptions options);

}  // namespace tarnvel
