// Keeping a client on the CPU of its server. A call is one request and one
// answer with nothing to do in between, so two CPUs gain nothing; what a
// call costs on a virtual machine is mostly waking the other side across
// CPUs. When the server has been pinned to one CPU (quorbeld --pin), its
// clients follow it there.
#pragma once

#include <optional>

namespace tarnvel {

// Pins the calling thread to CPU `cpu`; false when the system refuses.
bool PinToCpu(int cpu);

// The one CPU the peer of the connected Unix socket `fd` is pinned to; none
// when it may run on several or its pid cannot be learnt.
std::optional<int> PeerPinnedCpu(int fd);

// Pins the calling thread to the CPU its server at `fd` is pinned to, when
// it is pinned to one and that CPU is open to us. True when it did.
bool FollowPeerCpu(int fd);

}  // namespace tarnvel
