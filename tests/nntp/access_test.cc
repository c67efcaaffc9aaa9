// Peer addresses and networks, and passwords checked against crypt(3) hashes.
#include "server/nntp/access.h"

#include <gtest/gtest.h>

#include "nntp/nntp_test_util.h"

namespace tarnvel::testing {
namespace {

TEST(AccessTest, AddressesAndLoopback) {
  EXPECT_TRUE(Address("127.0.0.1").IsLoopback());
  EXPECT_TRUE(Address("127.1.2.3").IsLoopback());
  EXPECT_TRUE(Address("::1").IsLoopback());
  EXPECT_FALSE(Address("192.0.2.1").IsLoopback());
  EXPECT_FALSE(Address("::2").IsLoopback());
  // An IPv4-mapped address is the IPv4 address it holds.
  const ClientAddress mapped = Address("::ffff:127.0.0.1");
  EXPECT_TRUE(mapped.IsLoopback());
  EXPECT_EQ(mapped.text, "127.0.0.1");
  EXPECT_EQ(Address("2001:db8::7").text, "2001:db8::7");
}

TEST(AccessTest, PeersFileLinesAndNetworks) {
  std::vector<std::string> bad;
  // Everything after "#" is ignored, blanks around an entry are trimmed, CR LF is accepted, and
  // blank lines are skipped. A host name and a /33 prefix go to bad instead of failing the whole
  // parse.
  const std::vector<Network> peers = ParsePeers(
      "# feeds\n192.0.2.7\n  198.51.100.0/24  # a whole net\n2001:db8::/32\r\n"
      "news.example.org\n10.0.0.0/33\n\n",
      bad);
  ASSERT_EQ(peers.size(), 3u);
  EXPECT_EQ(bad, (std::vector<std::string>{"news.example.org", "10.0.0.0/33"}));
  const auto is_peer = [&](const char* address) {
    for (const Network& network : peers)
      if (network.Contains(Address(address))) return true;
    return false;
  };
  EXPECT_TRUE(is_peer("192.0.2.7"));
  EXPECT_FALSE(is_peer("192.0.2.8"));
  EXPECT_TRUE(is_peer("198.51.100.200"));
  EXPECT_FALSE(is_peer("198.51.101.1"));
  EXPECT_TRUE(is_peer("2001:db8:1::5"));
  // An IPv4-mapped address is matched against the IPv4 networks.
  EXPECT_TRUE(is_peer("::ffff:192.0.2.7"));
  EXPECT_FALSE(is_peer("2001:db9::1"));
}

TEST(AccessTest, PasswordsAreCheckedAgainstCryptHashesOnly) {
  // "$y$" and "$6$" are the crypt(3) prefixes for yescrypt and SHA-512. Both hashes must be made
  // on this system before the checks can mean anything.
  const std::string yescrypt = Hash("$y$", "s3cret pass");
  const std::string sha512 = Hash("$6$", "other");
  ASSERT_FALSE(yescrypt.empty());
  ASSERT_FALSE(sha512.empty());
  // The entry for reader has blanks around its colon, and it still matches.
  const std::string passwd = "# users\nfeeder:" + yescrypt + "\nreader : " + sha512 +
                             "\nplain:secret\n";
  EXPECT_TRUE(CheckPassword(passwd, "feeder", "s3cret pass"));
  EXPECT_FALSE(CheckPassword(passwd, "feeder", "s3cret"));
  // User names are compared with case taken into account.
  EXPECT_FALSE(CheckPassword(passwd, "Feeder", "s3cret pass"));
  EXPECT_TRUE(CheckPassword(passwd, "reader", "other"));
  // A password with an extra NUL byte must fail, so the full length of the password counts.
  EXPECT_FALSE(CheckPassword(passwd, "reader", std::string("other\0", 6)));
  // Plain text is never a password.
  EXPECT_FALSE(CheckPassword(passwd, "plain", "secret"));
  EXPECT_FALSE(CheckPassword(passwd, "nobody", ""));
  // An empty password file matches no user.
  EXPECT_FALSE(CheckPassword("", "feeder", "s3cret pass"));
}

}  // namespace
}  // namespace tarnvel::testing
