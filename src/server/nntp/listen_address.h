// Where the news service listens: "[ADDRESS:]PORT", ADDRESS an IPv4 address
// or an IPv6 address in brackets ("[::]:119"); without one, the loopback
// (127.0.0.1 and ::1).
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/unique_fd.h"

namespace tarnvel {

struct ListenAddresses {
  std::vector<sockaddr_storage> addresses;
  bool loopback_default = false;  // an address family the host lacks may be left out
};

std::optional<ListenAddresses> ParseListenAddress(std::string_view text);

// "127.0.0.1:119", "[::1]:119".
std::string FormatAddress(const sockaddr_storage& address);

// Non-blocking listening sockets on every address. With port 0 the first
// gets a free port and the others the same one. Raises ENntpError when one
// cannot be had.
std::vector<UniqueFd> ListenTcp(const ListenAddresses& where);

}  // namespace tarnvel
