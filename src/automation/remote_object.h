// The client side of a server's automation object: one connected socket is
// one object reference. Dropping the object closes the connection, and the
// server then drops everything the connection held (open group handles).
#pragma once

#include <chrono>
#include <sys/types.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "automation/automation.h"
#include "rpc/wire.h"
#include "sys/unique_fd.h"

namespace tarnvel {

// How long a call may spin on the socket before it sleeps. A wake-up across
// cores costs tens of microseconds on a virtual machine; a reply caught
// while spinning costs none. rpc_bench on two shared cores: with the kernel
// placing client and server, spinning gave 5x the calls per second of a
// blocking receive; on two pinned CPUs 2.5x; on one CPU, where the spinning
// client holds off the server, it cost about a third. The budget adapts: it
// halves when a reply was not there in time (a long call such as an import,
// or a server that needs this core) and grows back when replies arrive while
// spinning.
struct ReadSpin {
  std::chrono::microseconds max{50};
  std::chrono::microseconds min{2};
};
inline constexpr ReadSpin kNoReadSpin{std::chrono::microseconds{0}, std::chrono::microseconds{0}};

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
  WireReader reader_;
};

}  // namespace tarnvel
