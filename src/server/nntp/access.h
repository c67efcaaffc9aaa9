// Who may do what on the news service. Reading is open to clients on the
// loopback; feeding (IHAVE, POST, streaming) to the addresses of the data
// directory's `peers` file, and to anyone after AUTHINFO USER/PASS checked
// against its `passwd` file. The peers are also allowed to read from
// elsewhere.
//
//   peers:  one address or network a line ("192.0.2.7", "2001:db8::/32");
//   passwd: "user:hash" a line, the hash made by crypt(3) ("$y$...",
//           "$6$...", "$2b$..."); never plain text.
// "#" starts a comment. Both files are read again when they are needed, so
// edits count at once.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/logger.h"

namespace tarnvel {

// The largest peers or passwd file read.
constexpr size_t kMaxSettingFile = 1 << 20;

// A client address, IPv4 as its four bytes (also when it came as an
// IPv4-mapped IPv6 address), IPv6 as sixteen.
struct ClientAddress {
  std::vector<uint8_t> bytes;
  std::string text;  // as the log writes it

  static ClientAddress FromSockaddr(const sockaddr_storage& address);
  bool IsLoopback() const;
};

struct Network {
  std::vector<uint8_t> bytes;
  int prefix_bits = 0;
  bool Contains(const ClientAddress& address) const;
};

// One line's address or "address/bits"; nothing when it is neither.
std::optional<Network> ParseNetwork(std::string_view text);

// The networks of a peers file's text; `bad_lines` gets the lines that are
// no address.
std::vector<Network> ParsePeers(std::string_view text, std::vector<std::string>& bad_lines);

// The data directory's peers file, read again when it changes; its bad
// lines are logged once per change.
class PeersFile {
 public:
  PeersFile(std::filesystem::path file, Logger& log);
  bool Contains(const ClientAddress& address);

 private:
  void Refresh();

  struct Stamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    time_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::filesystem::path file_;
  Logger& log_;
  std::optional<Stamp> loaded_;
  std::vector<Network> networks_;
};

// True when `password` matches the user's hash in the passwd file's text.
// Entries that are not crypt(3) hashes match nothing.
bool CheckPassword(std::string_view passwd_text, std::string_view user,
                   std::string_view password);

}  // namespace tarnvel
