// A service that runs in quorbeld's one thread beside the automation
// connections: it keeps its own descriptors behind one epoll descriptor,
// which the connection loop watches, and does its work when that is ready.
#pragma once

namespace tarnvel {

class PolledService {
 public:
  virtual ~PolledService() = default;
  // Readable whenever the service has work (an epoll descriptor).
  virtual int fd() const = 0;
  // Does what is ready now without blocking, a bounded share of it at a time.
  virtual void RunReady() = 0;
};

}  // namespace tarnvel
