/*
 * Turns a "[ADDRESS:]PORT" text into socket addresses and opens non-blocking listening TCP sockets
 * on them. ParseListenAddress yields one IPv4 address, one bracketed IPv6 address, or both
 * loopbacks with loopback_default set when no host is given. ListenTcp opens each address in list
 * order through ListenOn. The small helpers read and write a sockaddr_storage's port and length by
 * its family, so the rest of the code treats both families alike.
 */
#include "server/nntp/listen_address.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>

#include <cstring>

#include "base/convert.h"
#include "server/nntp/nntp_error.h"

namespace tarnvel {
namespace {

constexpr int kBacklog = 128;

// The storage starts zeroed, so fields not set here stay zero; the port is stored in network byte
// order.
sockaddr_storage Ipv4(const in_addr& address, uint16_t port) {
  sockaddr_storage storage{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
  v4.sin_family = AF_INET;
  v4.sin_addr = address;
  v4.sin_port = htons(port);
  return storage;
}

sockaddr_storage Ipv6(const in6_addr& address, uint16_t port) {
  sockaddr_storage storage{};
  auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
  v6.sin6_family = AF_INET6;
  v6.sin6_addr = address;
  v6.sin6_port = htons(port);
  return storage;
}

// Any family other than AF_INET is read as IPv6; the port comes back in host byte order.
uint16_t PortOf(const sockaddr_storage& address) {
  return ntohs(address.ss_family == AF_INET
                   ? reinterpret_cast<const sockaddr_in&>(address).sin_port
                   : reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

void SetPort(sockaddr_storage& address, uint16_t port) {
  if (address.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
  else
    reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
}

socklen_t SizeOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

// On failure the returned descriptor is invalid and errno still holds the cause, which ListenTcp
// reads.
UniqueFd ListenOn(const sockaddr_storage& address) {
  UniqueFd fd(socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  const int on = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // An IPv6 socket takes IPv6 only; IPv4 has sockets of its own.
  if (address.ss_family == AF_INET6) setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), SizeOf(address)) != 0 ||
      listen(fd.get(), kBacklog) != 0) {
    // Closing the socket may overwrite errno, so the cause from bind or listen is saved and put
    // back.
    const int error = errno;
    fd.Reset();
    errno = error;
  }
  return fd;
}

}  // namespace

std::optional<ListenAddresses> ParseListenAddress(std::string_view text) {
  std::string_view host;
  std::string_view port_text = text;
  // The last colon splits host from port, so "[::1]:119" keeps its inner colons in the host
  // "[::1]" and the port "119".
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  const std::optional<int32_t> port = TryStrToInt(port_text);
  // Only ASCII digits in 0..65535 are taken: an empty port or one with a sign is refused whatever
  // TryStrToInt makes of it.
  if (!port || *port < 0 || *port > 65535 || port_text.empty() ||
      port_text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const auto port16 = static_cast<uint16_t>(*port);
  ListenAddresses where;
  if (colon == std::string_view::npos) {
    where.loopback_default = true;
    where.addresses.push_back(Ipv4(in_addr{htonl(INADDR_LOOPBACK)}, port16));
    where.addresses.push_back(Ipv6(in6addr_loopback, port16));
    return where;
  }
  // "[]" leaves an empty text between the brackets, which inet_pton refuses.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    in6_addr v6{};
    if (inet_pton(AF_INET6, std::string(host.substr(1, host.size() - 2)).c_str(), &v6) != 1)
      return std::nullopt;
    where.addresses.push_back(Ipv6(v6, port16));
    return where;
  }
  // Anything else must be a dotted IPv4 address; a host name or an unbracketed IPv6 address gives
  // nothing.
  in_addr v4{};
  if (inet_pton(AF_INET, std::string(host).c_str(), &v4) != 1) return std::nullopt;
  where.addresses.push_back(Ipv4(v4, port16));
  return where;
}

std::string FormatAddress(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
              sizeof text);
    return std::string(text) + ":" + std::to_string(PortOf(address));
  }
  inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
            sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(PortOf(address));
}

std::vector<UniqueFd> ListenTcp(const ListenAddresses& where) {
  std::vector<UniqueFd> listeners;
  uint16_t chosen_port = 0;
  // Each address is a copy, so giving it the chosen port leaves the caller's list unchanged.
  for (sockaddr_storage address : where.addresses) {
    // With "0", the IPv4 loopback binds first and gets, say, 40123 from the kernel; the IPv6
    // loopback is then opened on 40123 too. Fixed ports are not touched.
    if (PortOf(address) == 0 && chosen_port != 0) SetPort(address, chosen_port);
    UniqueFd fd = ListenOn(address);
    if (!fd.valid()) {
      const int error = errno;
      // A host without IPv6 still serves the IPv4 loopback.
      if (where.loopback_default && !listeners.empty() &&
          (error == EADDRNOTAVAIL || error == EAFNOSUPPORT))
        continue;
      throw ENntpError("cannot listen on " + FormatAddress(address) + ": " +
                       std::strerror(error));
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    // If getsockname fails, the port chosen earlier stays in use.
    if (getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &size) == 0)
      chosen_port = PortOf(bound);
    listeners.push_back(std::move(fd));
  }
  return listeners;
}

}  // namespace tarnvel
