// The client side of a server's automation object: one connected socket is
// one object reference. Dropping the object closes the connection, and the
// server then drops everything the connection held (open group handles).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include <msgpack.hpp>

#include "automation/automation.h"
#include "automation/unique_fd.h"

namespace tarnvel {

// How long a call spins on the socket before it sleeps in poll. Most replies
// come back within a few tens of microseconds; catching them while spinning
// saves the wake-up of a sleeping thread. The budget adapts: it halves when a
// reply was not there in time (long calls such as an import) and grows back
// when replies arrive while spinning.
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
  bool WaitReadable();
  [[noreturn]] void Disconnect();

  UniqueFd fd_;
  ReadSpin spin_;
  std::chrono::nanoseconds spin_budget_;
  uint32_t next_msgid_ = 1;
  msgpack::sbuffer request_;
  msgpack::unpacker reader_;
};

}  // namespace tarnvel
