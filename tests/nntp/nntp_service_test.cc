// quorbeld's news service as a process: many clients at once, a client that
// does not read, the limits, and what it is started with.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <fstream>
#include <memory>
#include <vector>

#include "e2e/run_program.h"
#include "nntp/nntp_client.h"
#include "support/server_fixture.h"

namespace tarnvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string Article(int number, const std::string& group, size_t body_lines) {
  std::string text = "From: feeder@example.org\r\nNewsgroups: " + group + "\r\nSubject: article " +
                     std::to_string(number) + "\r\nMessage-ID: <" + std::to_string(number) +
                     "." + group + "@feed>\r\n\r\n";
  for (size_t i = 0; i < body_lines; ++i)
    text += (i % 7 == 0 ? ".line " : "line ") + std::to_string(i) + " of the body\r\n";
  return text;
}

std::string Stuffed(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    // end points one past the LF, so the substr below copies the line with its CR LF.
    const size_t end = text.find("\r\n", pos) + 2;
    if (text[pos] == '.') out += '.';
    out += text.substr(pos, end - pos);
    pos = end;
  }
  return out;
}

// A server with its news service on an ephemeral loopback port, the loopback
// a peer (so the tests can feed it).
class NntpServiceTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--nntp", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<ServerProcess>(args);
    std::ofstream(server_->store_dir() / "peers") << "127.0.0.1\n";
    port_ = NntpPort(*server_);
  }
  // Offers articles 1 to count by IHAVE, each with the same id that Article writes into it. A
  // failed ASSERT here returns only from Feed, so the calling test carries on after it.
  void Feed(int count, const std::string& group, size_t body_lines) {
    NntpClient feeder(port_);
    ASSERT_EQ(feeder.ReadLine().substr(0, 4), "200 ");
    for (int i = 1; i <= count; ++i) {
      const std::string article = Article(i, group, body_lines);
      ASSERT_EQ(feeder.Command("IHAVE <" + std::to_string(i) + "." + group + "@feed>").substr(0, 4),
                "335 ");
      // The text is stuffed and then ended with the lone-dot line, so the server has to unstuff it
      // back to exactly what Article built.
      feeder.Send(Stuffed(article) + ".\r\n");
      ASSERT_EQ(feeder.ReadLine(), "235 Article transferred OK");
    }
  }

  std::unique_ptr<ServerProcess> server_;
  int port_ = 0;
};

// 300 articles of 40 lines are fed first. Then 200 clients connect and sit silent, and one client
// pipelines a large batch of commands without reading the answers. A fresh reader must still get
// its whole session answered within 5 seconds.
TEST_F(NntpServiceTest, IdleClientsAndOneThatDoesNotReadHoldUpNoReader) {
  Start();
  constexpr int kArticles = 300;
  Feed(kArticles, "big", 40);

  std::vector<std::unique_ptr<NntpClient>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<NntpClient>(port_));
    ASSERT_EQ(idle.back()->ReadLine().substr(0, 4), "200 ");
  }
  // Asks for megabytes of answers and reads none of them for a while.
  NntpClient slow(port_, 4096);
  std::string flood = "GROUP big\r\n";
  // Each of the 50 rounds asks for the full overview plus two articles. After that, every article
  // is asked for once. All of it goes out in a single Send, before any answer is read.
  for (int round = 0; round < 50; ++round) flood += "OVER 1-\r\nARTICLE 1\r\nARTICLE 300\r\n";
  for (int i = 1; i <= kArticles; ++i) flood += "ARTICLE " + std::to_string(i) + "\r\n";
  slow.Send(flood);

  const Clock::time_point start = Clock::now();
  NntpClient reader(port_);
  ASSERT_EQ(reader.ReadLine().substr(0, 4), "200 ");
  EXPECT_EQ(reader.Command("GROUP big"), "211 300 1 300 big");
  ASSERT_EQ(reader.Command("OVER 1-"), "224 Overview information follows");
  const std::string overview = reader.ReadBlock();
  // Each article gives one overview line, so the block holds 300 line ends.
  EXPECT_EQ(std::count(overview.begin(), overview.end(), '\n'), kArticles);
  for (const int number : {1, 150, 300}) {
    ASSERT_EQ(reader.Command("ARTICLE " + std::to_string(number)).substr(0, 4), "220 ");
    // ReadBlock is compared with the unstuffed Article text, so the reader sees the dots exactly
    // as they were fed.
    EXPECT_EQ(reader.ReadBlock(), Article(number, "big", 40));
  }
  // The limit covers connecting, the greeting, the overview and three articles, all while the slow
  // client's answers are still pending.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

  // The slow client gets everything, in order, once it reads.
  EXPECT_EQ(slow.ReadLine().substr(0, 4), "200 ");
  // The answers must come back in the order the commands were sent: the greeting, GROUP, the 50
  // rounds, then articles 1 to 300.
  EXPECT_EQ(slow.ReadLine(), "211 300 1 300 big");
  for (int round = 0; round < 50; ++round) {
    ASSERT_EQ(slow.ReadLine(), "224 Overview information follows");
    EXPECT_EQ(slow.ReadBlock(), overview);
    ASSERT_EQ(slow.ReadLine(), "220 1 <1.big@feed>");
    EXPECT_EQ(slow.ReadBlock(), Article(1, "big", 40));
    ASSERT_EQ(slow.ReadLine(), "220 300 <300.big@feed>");
    // Article 300's block is read only to move past it; it is not compared.
    slow.ReadBlock();
  }
  for (int i = 1; i <= kArticles; ++i) {
    ASSERT_EQ(slow.ReadLine().substr(0, 4), "220 ");
    EXPECT_EQ(slow.ReadBlock(), Article(i, "big", 40));
  }
  // The idle ones are still served.
  EXPECT_EQ(idle.front()->Command("GROUP big"), "211 300 1 300 big");
  EXPECT_EQ(idle.back()->Command("QUIT"), "205 Bye");
}

// A feed streams articles while the server is killed: every article it
// was told was taken is in the store after a restart.
TEST_F(NntpServiceTest, WhatAFeedWasToldIsStoredSurvivesAKill) {
  // Streams 2000 TAKETHIS transfers and kills the server once 300 of them have been acknowledged.
  // Every article acknowledged with 239 must then be found by STAT after a restart on the same
  // store.
  Start();
  NntpClient feeder(port_);
  ASSERT_EQ(feeder.ReadLine().substr(0, 4), "200 ");
  ASSERT_EQ(feeder.Command("MODE STREAM"), "203 Streaming permitted");
  std::string stream;
  for (int i = 1; i <= 2000; ++i)
    stream += "TAKETHIS <" + std::to_string(i) + ".kill@feed>\r\n" +
              Stuffed(Article(i, "kill", 20)) + ".\r\n";
  // Sending runs on its own thread so the main thread can read acknowledgements at the same time.
  // A send that fails once the server is gone is swallowed.
  std::thread writer([&] {
    try {
      feeder.Send(stream);
    } catch (const std::exception&) {
      // The server went away under the feed.
    }
  });
  std::vector<int> taken;
  // Stops at the first line that is not "239 ", which is what remains once the server is dead. For
  // example, the line "239 <17.kill@feed>" gives substr(5) "17.kill@feed>", and stoi of that is
  // 17.
  for (std::string line; (line = feeder.ReadLine(5)).substr(0, 4) == "239 ";) {
    taken.push_back(std::stoi(line.substr(5)));
    // The kill comes at exactly 300 acknowledgements. Acknowledgements already in the socket can
    // still be read after it, so taken may end up above 300.
    if (taken.size() == 300) kill(server_->pid(), SIGKILL);
  }
  writer.join();
  ASSERT_GE(taken.size(), 300u);
  server_->Stop(SIGKILL);

  ServerProcess restarted(*server_, 0);
  NntpClient reader(NntpPort(restarted, 2));
  // The greeting is read and not checked.
  reader.ReadLine();
  for (const int number : taken)
    EXPECT_EQ(reader.Command("STAT <" + std::to_string(number) + ".kill@feed>").substr(0, 4),
              "223 ")
        << number;
}

// Sets a limit of two clients. The third is refused with 400 and its connection closed. Once the
// first client quits, a new client is admitted.
TEST_F(NntpServiceTest, ClientsBeyondTheLimitAreTurnedAway) {
  Start({"--nntp-clients", "2"});
  NntpClient first(port_), second(port_);
  EXPECT_EQ(first.ReadLine().substr(0, 4), "200 ");
  EXPECT_EQ(second.ReadLine().substr(0, 4), "200 ");
  NntpClient third(port_);
  EXPECT_EQ(third.ReadLine(), "400 Too many clients, try again later");
  EXPECT_EQ(third.ReadLine(), "<eof>");
  EXPECT_EQ(first.Command("QUIT"), "205 Bye");
  EXPECT_EQ(first.ReadLine(), "<eof>");
  // A place is free again once a client has gone.
  std::string greeting;
  // Retries up to 50 times, because the server may not have freed the first client's place yet.
  // Each next closes its connection when it goes out of scope.
  for (int attempt = 0; attempt < 50 && greeting.substr(0, 4) != "200 "; ++attempt) {
    NntpClient next(port_);
    greeting = next.ReadLine();
  }
  EXPECT_EQ(greeting.substr(0, 4), "200 ");
}

TEST_F(NntpServiceTest, IdleClientsAreClosedAfterTheTimeout) {
  // A timeout of 1 second. The busy client sends DATE every 400 ms six times, about 2.4 s in all,
  // well past the timeout, and keeps getting answers. The idle client is sent 400 and then the
  // connection is closed.
  Start({"--nntp-timeout", "1"});
  NntpClient idle(port_);
  NntpClient busy(port_);
  EXPECT_EQ(idle.ReadLine().substr(0, 4), "200 ");
  EXPECT_EQ(busy.ReadLine().substr(0, 4), "200 ");
  const Clock::time_point start = Clock::now();
  // One that keeps talking stays.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(busy.Command("DATE").substr(0, 4), "111 ");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  EXPECT_EQ(idle.ReadLine(5), "400 Idle timeout, closing connection");
  EXPECT_EQ(idle.ReadLine(5), "<eof>");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// Sends 200000 bytes of junk, then a 100000-byte article line over the 4096-byte limit, from a
// loopback peer. Another client must still be served, and the hostile client must get its 437 and
// keep working.
TEST_F(NntpServiceTest, HostileInputEndsNothingButThatClient) {
  Start({"--max-article-size", "4096"});
  NntpClient hostile(port_);
  hostile.ReadLine();
  std::string junk;
  for (int i = 0; i < 200000; ++i) junk += static_cast<char>((i * 7919) % 256);
  hostile.Send(junk + "\r\nIHAVE <h@x>\r\n" + std::string(100000, 'x') + "\r\n.\r\n");
  NntpClient other(port_);
  EXPECT_EQ(other.ReadLine().substr(0, 4), "200 ");
  EXPECT_EQ(other.Command("MODE READER"), "200 Posting allowed");
  // Its answers come back in order; the oversized article is refused.
  std::string line;
  // Reads past the answers to the junk lines until it meets the 437, a timeout or the end of the
  // connection.
  while ((line = hostile.ReadLine()) != "<timeout>" && line != "<eof>" &&
         line.substr(0, 4) != "437 ") {
  }
  EXPECT_EQ(line, "437 Article too large");
  EXPECT_EQ(hostile.Command("DATE").substr(0, 4), "111 ");
  // Signal 0 only checks that the server process still exists.
  EXPECT_EQ(kill(server_->pid(), 0), 0);
}

// A wrapper script starts the server with a limit of 40 open files and execs it. No peers file is
// written here, so greetings are 201.
TEST(NntpLimitsTest, OutOfDescriptorsItWaitsAndGreetsTheQueuedClientsLater) {
  TempDir dir;
  const std::string few_files = dir.Write(
      "quorbeld-few-files", "#!/bin/sh\nulimit -n 40\nexec " + QuorbeldPath().string() + " \"$@\"\n");
  std::filesystem::permissions(few_files, std::filesystem::perms::owner_all);
  ServerProcess server({"--nntp", "127.0.0.1:0"}, few_files);
  const int port = NntpPort(server);
  // More clients than the server has descriptors: the kernel queues them.
  std::vector<std::unique_ptr<NntpClient>> clients;
  for (int i = 0; i < 60; ++i) clients.push_back(std::make_unique<NntpClient>(port));
  // The first client is always served, since descriptors are free at the start.
  ASSERT_EQ(clients.front()->ReadLine(5).substr(0, 4), "201 ");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::unique_ptr<NntpClient>> greeted, waiting;
  greeted.push_back(std::move(clients.front()));
  for (size_t i = 1; i < clients.size(); ++i)
    (clients[i]->ReadLine(0).substr(0, 4) == "201 " ? greeted : waiting)
        .push_back(std::move(clients[i]));
  ASSERT_FALSE(greeted.empty());
  ASSERT_FALSE(waiting.empty());
  EXPECT_EQ(greeted.front()->Command("MODE READER"), "201 Posting prohibited");
  // Once clients leave, the queued ones are served.
  for (auto& client : greeted) EXPECT_EQ(client->Command("QUIT"), "205 Bye");
  greeted.clear();
  for (auto& client : waiting) {
    ASSERT_EQ(client->ReadLine(5).substr(0, 4), "201 ");
    EXPECT_EQ(client->Command("DATE").substr(0, 4), "111 ");
    EXPECT_EQ(client->Command("QUIT"), "205 Bye");
  }
  std::ifstream in(server.store_dir() / "quorbeld.log");
  std::stringstream log;
  log << in.rdbuf();
  // A failed accept must be logged with the system's error text.
  EXPECT_NE(log.str().find("NNTP: cannot accept a client: Too many open files"), std::string::npos);
}

// Each argument list is added after the same base flags, and every one must end the program with
// status 2 and a usage message. The cases are a missing value, a port above 65535, a host name, a
// three-part IPv4 address, an unclosed bracket, trailing characters after a port, a timeout
// without the service, and a limit of zero clients.
TEST(NntpOptionsTest, BadOptionsAreRefused) {
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--nntp"},
           {"--nntp", "70000"},
           {"--nntp", "localhost:119"},
           {"--nntp", "1.2.3:119"},
           {"--nntp", "[::1:119"},
           {"--nntp", "119x"},
           {"--nntp-timeout", "5"},  // a limit without the service
           {"--nntp", "0", "--nntp-clients", "0"},
       }) {
    std::vector<std::string> full = {"--foreground", "--store", dir / "store", "--socket",
                                     dir / "sock"};
    full.insert(full.end(), args.begin(), args.end());
    const ProgramResult result = RunProgram(QuorbeldPath(), full);
    SCOPED_TRACE(args.back());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("usage: quorbeld"), std::string::npos);
  }
}

// A second server on the port the first one holds must exit with status 1 and name that address.
TEST(NntpOptionsTest, APortInUseStopsTheStart) {
  ServerProcess first({"--nntp", "127.0.0.1:0"});
  const int port = NntpPort(first);
  TempDir dir;
  const ProgramResult result =
      RunProgram(QuorbeldPath(), {"--foreground", "--store", dir / "store", "--socket",
                                  dir / "sock", "--nntp", "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot listen on 127.0.0.1:" + std::to_string(port)),
            std::string::npos);
}

// A port with no address listens on both loopbacks. In the IPv6 case, the backreference \1
// requires both addresses to share the same port.
TEST(NntpOptionsTest, APortAloneListensOnBothLoopbacks) {
  ServerProcess server({"--nntp", "0"});
  NntpPort(server);
  std::ifstream in(server.store_dir() / "quorbeld.log");
  std::stringstream log;
  log << in.rdbuf();
  // A host without IPv6 serves the IPv4 loopback alone.
  const bool ipv6 = std::filesystem::exists("/proc/net/if_inet6");
  EXPECT_TRUE(std::regex_search(
      log.str(), std::regex(ipv6 ? "NNTP service on 127\\.0\\.0\\.1:([0-9]+), \\[::1\\]:\\1\n"
                                 : "NNTP service on 127\\.0\\.0\\.1:[0-9]+\n")))
      << log.str();
}

}  // namespace
}  // namespace tarnvel::testing
