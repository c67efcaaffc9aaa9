/*
 * Decides who the news service lets in, from the client address and two setting files. The socket
 * address is reduced to raw bytes, with IPv4-mapped IPv6 addresses turned into plain IPv4. Those
 * bytes are then matched against the networks parsed from the peers file. PeersFile rereads that
 * file only when its stat stamp changes. CheckPassword looks up a user's crypt(3) hash in the
 * passwd text and checks the password against it. Both files share the same line reader, which
 * drops comments and surrounding blanks.
 */
#include "server/nntp/access.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/ascii.h"
#include "base/error.h"
#include "sys/file_reader.h"

namespace tarnvel {
namespace {

// The lines of a setting file without comments and blanks around them.
template <typename Visit>
void ForEachSettingLine(std::string_view text, Visit&& visit) {
  // A last line without an LF is still visited. A '#' anywhere cuts off the rest of its line.
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    line = line.substr(0, line.find('#'));
    line = TrimBlanks(line);
    if (!line.empty()) visit(line);
  }
}

bool SameBytes(std::string_view a, std::string_view b) {
  // The whole length is compared, whatever differs first.
  if (a.size() != b.size()) return false;
  // The XOR of each byte pair is ORed into `differ`, which stays 0 only when every pair is equal.
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i)
    differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace

ClientAddress ClientAddress::FromSockaddr(const sockaddr_storage& address) {
  ClientAddress client;
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v4.sin_addr);
    client.bytes.assign(bytes, bytes + 4);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v6.sin6_addr);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      client.bytes.assign(bytes + 12, bytes + 16);
      inet_ntop(AF_INET, bytes + 12, text, sizeof text);
    } else {
      client.bytes.assign(bytes, bytes + 16);
      inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
  }
  client.text = text;
  return client;
}

bool ClientAddress::IsLoopback() const {
  // Any 127.x.x.x counts; for IPv6, only ::1 does.
  if (bytes.size() == 4) return bytes[0] == 127;
  static const uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return bytes.size() == 16 && std::memcmp(bytes.data(), kLoopback6, 16) == 0;
}

bool Network::Contains(const ClientAddress& address) const {
  // An IPv4 network never contains an IPv6 client, and the reverse holds too.
  if (address.bytes.size() != bytes.size()) return false;
  int bits = prefix_bits;
  for (size_t i = 0; i < bytes.size() && bits > 0; ++i, bits -= 8) {
    // With 20 prefix bits, the first two bytes compare whole, the third under 0xff << 4 cut to 8
    // bits (0xf0), and then the loop stops. With 0 bits, every address of the same family matches.
    const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
    if ((bytes[i] & mask) != (address.bytes[i] & mask)) return false;
  }
  return true;
}

std::optional<Network> ParseNetwork(std::string_view text) {
  const size_t slash = text.find('/');
  // Without a slash, substr(0, npos) takes the whole text as the host.
  const std::string host(text.substr(0, slash));
  Network network;
  uint8_t buffer[16];
  if (inet_pton(AF_INET, host.c_str(), buffer) == 1) {
    network.bytes.assign(buffer, buffer + 4);
  } else if (inet_pton(AF_INET6, host.c_str(), buffer) == 1) {
    network.bytes.assign(buffer, buffer + 16);
  } else {
    return std::nullopt;
  }
  const int max_bits = static_cast<int>(network.bytes.size() * 8);
  // Without "/bits", the network is the single host: 32 bits for IPv4, 128 for IPv6.
  network.prefix_bits = max_bits;
  if (slash != std::string_view::npos) {
    const std::string_view bits = text.substr(slash + 1);
    if (bits.empty() || bits.size() > 3 ||
        !std::all_of(bits.begin(), bits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    network.prefix_bits = std::stoi(std::string(bits));
    if (network.prefix_bits > max_bits) return std::nullopt;
  }
  return network;
}

std::vector<Network> ParsePeers(std::string_view text, std::vector<std::string>& bad_lines) {
  std::vector<Network> peers;
  ForEachSettingLine(text, [&](std::string_view line) {
    if (std::optional<Network> network = ParseNetwork(line))
      peers.push_back(std::move(*network));
    else
      bad_lines.emplace_back(line);
  });
  return peers;
}

PeersFile::PeersFile(std::filesystem::path file, Logger& log)
    : file_(std::move(file)), log_(log) {}

bool PeersFile::Contains(const ClientAddress& address) {
  Refresh();
  return std::any_of(networks_.begin(), networks_.end(),
                     [&](const Network& network) { return network.Contains(address); });
}

// A missing file gives exists false with the other stamp fields zeroed, since `st` starts zeroed.
// Deleting the file therefore triggers one reload, which leaves no peers.
void PeersFile::Refresh() {
  struct stat st {};
  const bool exists = stat(file_.c_str(), &st) == 0;
  const Stamp stamp{exists, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  // An unchanged stamp skips the reread, which is why bad lines are logged once per change.
  if (loaded_ && stamp == *loaded_) return;
  // The stamp is recorded before the read, so a read that fails is not retried until the file
  // changes again.
  loaded_ = stamp;
  // Cleared first, so a file that cannot be opened leaves no peers allowed.
  networks_.clear();
  try {
    const std::optional<std::string> text = ReadSettingFileNow(file_.string(), kMaxSettingFile);
    std::vector<std::string> bad;
    if (text) networks_ = ParsePeers(*text, bad);
    for (const std::string& line : bad) log_.Log("NNTP peers: not an address: " + line);
  } catch (const EFOpenError& error) {
    log_.Log("NNTP peers: " + error.Message());
  }
}

bool CheckPassword(std::string_view passwd_text, std::string_view user,
                   std::string_view password) {
  std::optional<std::string> hash;
  ForEachSettingLine(passwd_text, [&](std::string_view line) {
    const size_t colon = line.find(':');
    // The first line whose trimmed name equals the user exactly, with case counting, wins. Later
    // lines for the same user are ignored.
    if (!hash && colon != std::string_view::npos && TrimBlanks(line.substr(0, colon)) == user)
      hash = std::string(TrimBlanks(line.substr(colon + 1)));
  });
  // Only the modular crypt formats ("$id$..."): a line of plain text, or an
  // old DES hash, is never taken.
  if (!hash || hash->size() < 4 || (*hash)[0] != '$') return false;
  // c_str would end the password at an embedded NUL, so such a password is refused outright.
  if (password.find('\0') != std::string_view::npos) return false;
  // crypt_data is large, so it is placed on the heap rather than the stack.
  const auto data = std::make_unique<crypt_data>();
  const char* result = crypt_r(std::string(password).c_str(), hash->c_str(), data.get());
  // A failure gives NULL or a text that starts with '*'.
  if (result == nullptr || result[0] == '*') return false;
  // crypt_r returns the full hash string, with its setting and salt, so a correct password
  // reproduces the stored text byte for byte.
  return SameBytes(result, *hash);
}

}  // namespace tarnvel
