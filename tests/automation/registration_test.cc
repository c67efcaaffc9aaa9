/*
 * Checks ParseRegistration and FindRegistration. Only the section named by the identifier is read,
 * with the section name and keys matched in any case and values trimmed. A relative socket path or
 * server program is resolved against the program directory, and the Server command is split on
 * whitespace. An empty or absent Socket means no registration, "default" means the server's
 * default socket, and a missing file gives nothing.
 */
#include "automation/registration.h"

#include <gtest/gtest.h>

#include "sys/default_paths.h"

namespace tarnvel {
namespace {

struct Case {
  const char* text;
  bool found;
  const char* socket;                   // expected, when found
  std::vector<std::string> command;     // expected start command
};

TEST(RegistrationTest, ReadsTheSectionOfTheIdentifier) {
  // A Socket outside the section, under [Other] or before any header, does not count even when the
  // right section follows.
  const Case cases[] = {
      {"[Quorbel.App]\nSocket=/s/q.sock\nServer=/bin/quorbeld --store /d\n", true, "/s/q.sock",
       {"/bin/quorbeld", "--store", "/d"}},
      {"; comment\r\n[quorbel.app]\r\n  socket = /s/q.sock \r\n", true, "/s/q.sock", {}},
      {"[Quorbel.App]\nSocket=rel/q.sock\nServer=quorbeld\t--foreground\n", true,
       "/prog/rel/q.sock", {"/prog/quorbeld", "--foreground"}},
      {"[Other]\nSocket=/x\n[Quorbel.App]\nServer=/bin/q\n", false, "", {}},
      {"[Quorbel.App]\nSocket=\n", false, "", {}},
      {"Socket=/x\n", false, "", {}},
      {"[Other]\nSocket=/x\n", false, "", {}},
      {"", false, "", {}},
  };
  for (const Case& c : cases) {
    const std::optional<Registration> found = ParseRegistration(c.text, "Quorbel.App", "/prog");
    ASSERT_EQ(found.has_value(), c.found) << c.text;
    if (!found) continue;
    EXPECT_EQ(found->socket, c.socket) << c.text;
    EXPECT_EQ(found->server_command, c.command) << c.text;
  }
}

TEST(RegistrationTest, DefaultMeansTheServersDefaultSocket) {
  const std::optional<Registration> found =
      ParseRegistration("[Quorbel.App]\nSocket=default\n", "Quorbel.App", "/prog");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->socket, DefaultSocketPath());
  EXPECT_EQ(found->socket.filename(), "quorbeld.sock");
}

TEST(RegistrationTest, AMissingFileIsNoRegistration) {
  EXPECT_FALSE(FindRegistration("Quorbel.App", "/nonexistent/dir"));
}

}  // namespace
}  // namespace tarnvel
