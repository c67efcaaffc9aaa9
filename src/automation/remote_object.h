// The client side of a server's automation object: one connected socket is
// one object reference. Dropping the object closes the connection, and the
// server then drops everything the connection held (open group handles).
#pragma once

#include <chrono>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation.h"
#include "rpc/frame_reader.h"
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
  // Calls in flight go out at once and their answers are read in order; a
  // call whose bytes cannot go out at once waits in a queue, and the queue
  // is pushed on while answers are read, so neither side ever waits for
  // the other to read.
  void PostCall(std::string_view method, std::vector<Variant>& args) override;
  Variant TakeCallAnswer() override;
  void DropCallAnswers() override;

 private:
  struct Pending {
    uint32_t msgid;
    std::string method;  // for the text of a failure
  };

  // Queues the request and sends what the socket takes now.
  uint32_t Send(std::string_view method, const std::vector<Variant>& args);
  // Reads until the answer to `call` is there; raises its failure.
  Response Await(const Pending& call);
  // Sends queued bytes without waiting; false when the connection is gone.
  bool SendQueued();
  // Waits until the socket can be read (or written, while bytes are
  // queued), then reads what has arrived; false when the server has gone.
  bool ReadSome();
  ssize_t ReceiveSpinning();
  [[noreturn]] void Disconnect();

  UniqueFd fd_;
  ReadSpin spin_;
  std::chrono::nanoseconds spin_budget_;
  uint32_t next_msgid_ = 1;
  std::deque<Pending> pending_;
  msgpack::sbuffer queued_;  // request bytes not yet sent
  size_t sent_ = 0;          // of queued_
  bool send_failed_ = false;
  FrameReader reader_;
  msgpack::zone zone_;  // the items of the answer being read
};

}  // namespace tarnvel
