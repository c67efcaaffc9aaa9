/*
 * Confines the calling thread to one CPU, and finds out from the pid the kernel gives for a Unix
 * socket peer whether that peer is confined to exactly one CPU. FollowPeerCpu joins the two and
 * checks our own allowed set before it pins.
 */
#include "sys/cpu_affinity.h"

#include <sched.h>
#include <sys/socket.h>

namespace tarnvel {

bool PinToCpu(int cpu) {
  if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

std::optional<int> PeerPinnedCpu(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return std::nullopt;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(peer.pid, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1) return std::nullopt;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) return cpu;
  }
  return std::nullopt;
}

bool FollowPeerCpu(int fd) {
  const std::optional<int> cpu = PeerPinnedCpu(fd);
  if (!cpu) return false;
  cpu_set_t ours;
  CPU_ZERO(&ours);
  // Only a CPU already in our own affinity set is followed; otherwise the thread keeps the set it
  // has.
  if (sched_getaffinity(0, sizeof ours, &ours) != 0 || !CPU_ISSET(*cpu, &ours)) return false;
  return PinToCpu(*cpu);
}

}  // namespace tarnvel
