// The client side of a server's automation object: one connected socket is
// one object reference. Dropping the object closes the connection, and the
// server then drops everything the connection held (open group handles).
#pragma once

#include <chrono>
#include <sys/types.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include <msgpack.hpp>

#include "automation/automation.h"
#include "automation/unique_fd.h"

namespace tarnvel {

// How long a call may spin on the socket before it sleeps. Catching a quick
// reply awake saves the wake-up of a sleeping thread, but only when a core is
// free for the spinning: on a busy two-core machine the spinning client takes
// the core the server needs, and rpc_bench measured it slower than a plain
// blocking receive. So the default does not spin. With a budget, it adapts:
// it halves when a reply was not there in time (long calls such as an
// import) and grows back when replies arrive while spinning.
struct ReadSpin {
  std::chrono::microseconds max{0};
  std::chrono::microseconds min{0};
};
inline constexpr ReadSpin kNoReadSpin{};

class RemoteObject : public AutomationObject {
 public:
  explicit RemoteObject(UniqueFd connection, ReadSpin spin = ReadSpin());

 protected:
  Variant Invoke(std::string_view method, std::vector<Variant>& args) override;

 private:
  // Reads whatever has arrived into the unpacker; false when the server has
  // gone (end of stream or a socket error).
  bool ReadSome();
  ssize_t ReceiveSpinning();
  [[noreturn]] void Disconnect();

  UniqueFd fd_;
  ReadSpin spin_;
  std::chrono::nanoseconds spin_budget_;
  uint32_t next_msgid_ = 1;
  msgpack::sbuffer request_;
  msgpack::unpacker reader_;
};

}  // namespace tarnvel
