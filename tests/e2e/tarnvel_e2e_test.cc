// The entry's paths through real process starts.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/e2e_fixture.h"

namespace tarnvel::testing {
namespace {

// The help text begins with CRLF, a rule of 62 dashes, another CRLF and the version line.
const std::string kBannerStart = "\r\n" + std::string(62, '-') + "\r\nTarnvel Vr. 0.93\r\n";

TEST_F(E2eTest, HelpFormsNeedNoServer) {
  const ProgramResult plain = Tarnvel({});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.find(kBannerStart), 0u) << plain.out;
  EXPECT_NE(plain.out.find("\r\ntarnvel help all\r\n   Shows the help for all commands.\r\n"), std::string::npos);
  EXPECT_EQ(plain.err, "");
  // ?, help in any case and a leading empty argument all give the same page.
  EXPECT_EQ(Tarnvel({"?"}).out, plain.out);
  EXPECT_EQ(Tarnvel({"HeLp"}).out, plain.out);
  EXPECT_EQ(Tarnvel({"", "help"}).out, plain.out);

  const ProgramResult all = Tarnvel({"help", "all"});
  EXPECT_EQ(Tarnvel({"?", "all"}).out, all.out);
  for (const char* usage : {"\r\nCredits\r\n", "\r\ntarnvel info\r\n", "\r\ntarnvel groups [groupname-patterns...]\r\n",
                            "\r\ntarnvel scoretest ( article-file | Message-ID )\r\n"}) {
    EXPECT_NE(all.out.find(usage), std::string::npos) << usage;
  }
  EXPECT_EQ(all.out.find("<no help available>"), std::string::npos) << "every topic has a section";

  // With credits as the first topic, only the credits section is printed, and the info usage line
  // does not appear.
  const ProgramResult credits = Tarnvel({"credits", "info"});
  EXPECT_EQ(credits.status, 0);
  EXPECT_NE(credits.out.find("\r\nCredits\r\n   "), std::string::npos);
  EXPECT_EQ(credits.out.find("tarnvel info"), std::string::npos);
  // An unknown topic gives output as long as help all; only the sizes are compared.
  EXPECT_EQ(Tarnvel({"help", "ALL"}).out.size(), Tarnvel({"help", "nonsense"}).out.size());
}

TEST_F(E2eTest, GermanHelpWhenQuorbelIniSaysSo) {
  // A quorbel.ini beside the program, with Language=DE in its Setup section, switches the help to
  // German.
  std::ofstream(program_dir_.path() / "quorbel.ini") << "[Setup]\r\nLanguage=DE\r\n";
  const ProgramResult help = Tarnvel({"help", "info"});
  EXPECT_NE(help.out.find("\r\ntarnvel info\r\n   Zeigt den Statustext des Servers"), std::string::npos) << help.out;
}

TEST_F(E2eTest, UnknownCommandWord) {
  const ProgramResult result = Tarnvel({"Foo", "bar"});
  EXPECT_EQ(result.status, 0);
  // The command word is shown in lower case, and the status stays 0.
  EXPECT_EQ(result.out, "ERROR: Unknown command \"foo\"! See \"tarnvel help\" for usage.\r\n");
}

TEST_F(E2eTest, AttachFailureWithoutRegistration) {
  const ProgramResult result = Tarnvel({"info"});
  // Without a registration the attach fails with status 1.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Object \"Quorbel.App\" could not be created!\r\nERROR: Class not registered\r\n");
}

// The registered server cannot start (its store is held by another): the
// error comes at once, with the server's reason on standard error.
TEST_F(E2eTest, AServerThatCannotStartFailsTheAttachAtOnce) {
  ServerProcess& holder = StartServer();
  // The program directory gets its own quorbeld and a registration whose command starts it on the
  // store the holder already uses.
  program_dir_.CopyProgram(QuorbeldPath());
  TempDir sockets;
  program_dir_.Register(sockets.path() / "q.sock", "quorbeld --store " + holder.store_dir().string() +
                                                       " --socket " + (sockets.path() / "q.sock").string());
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = Tarnvel({"info"});
  // The whole run must end within two seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Object \"Quorbel.App\" could not be created!\r\nERROR: Server execution failed\r\n");
  // The second server's message reaches the caller's standard error unchanged.
  EXPECT_EQ(result.err, "quorbeld: another server runs on the store " + holder.store_dir().string() + "\n");
}

TEST_F(E2eTest, InfoAndCommandRunsAgainstTheServer) {
  StartServer();
  // A leading empty argument is skipped, and INFO is accepted in upper case.
  const ProgramResult info = Tarnvel({"", "INFO"});
  EXPECT_EQ(info.status, 0);
  EXPECT_TRUE(info.out.ends_with("\r\n"));
  EXPECT_GT(info.out.size(), 10u) << info.out;

  // A single word joining two command names with | ends with status 0 and prints nothing here.
  const ProgramResult run = Tarnvel({"type|export"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

// Arguments as a shell hands them over; locate shows how its argument came.
TEST_F(E2eTest, ArgumentsAsAShellPassesThem) {
  StartServer();
  struct Case {
    const char* words;  // what follows the program's name on the shell's line
    const char* shown;
  };
  const Case cases[] = {
      {"locate -go\"a b\"", "<-goa b>"},
      {"locate \"x y\"z", "<x yz>"},
      {"locate a\"\"b", "<ab>"},
      {"\"\" locate q", "<q>"},
      {"LOCATE \" \"", "< >"},
      {"locate 'back\\slash'", "<back\\slash>"},
  };
  for (const Case& c : cases) {
    // The shell strips the quotes. -go"a b" arrives as -goa b, which locate takes as its ID, and
    // "" before locate is an empty argument that is skipped. Inside single quotes the backslash
    // stays.
    const ProgramResult result = RunProgram("/bin/sh", {"-c", "'" + tarnvel_.string() + "' " + c.words});
    EXPECT_EQ(result.status, 0) << c.words;
    EXPECT_EQ(result.out, std::string("ERROR: Message-ID \"") + c.shown + "\" not found.\r\n") << c.words;
  }
}

TEST_F(E2eTest, EscapingErrorGivesTheReportAndStatus1) {
  StartServer();
  ASSERT_EQ(Tarnvel({"import", Samples("sample.rnews")}).status, 0);
  // [ does not compile as a regular expression, so the run ends with the exception report and
  // status 1.
  const ProgramResult result = Tarnvel({"groups", "alt", "["});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.rfind("Exception EPCRE in Modul tarnvel bei ", 0), 0u) << result.out;
  EXPECT_NE(result.out.find(".\nPCRE/compile: "), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with(".\r\n"));
}

TEST_F(E2eTest, NumberThatIsNoIntegerGivesTheReport) {
  StartServer();
  // -12a is taken as a selection by number whose text, 12a, is not an integer.
  const ProgramResult result = Tarnvel({"type", "-12a", "x"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Exception EConvertError in Modul tarnvel bei "), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with("\n'12a' ist kein gültiger Integerwert.\r\n")) << result.out;
}

// A server that takes the connection and goes away at the first call.
TEST_F(E2eTest, ServerGoneDuringACallIsReportedNotHung) {
  const std::filesystem::path socket_path = files_.path() / "vanishing.sock";
  // SOCK_CLOEXEC keeps the started tarnvel from inheriting the listener.
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // The registration names this socket, so the attach connects here.
  program_dir_.Register(socket_path);
  std::thread vanishing([listener] {
    // Every connection (creation may probe first) is closed after its first bytes.
    for (int i = 0; i < 4; ++i) {
      const int client = accept(listener, nullptr, nullptr);
      // accept fails once the listener is shut down, which ends the thread when fewer than four
      // connections came.
      if (client < 0) return;
      char buffer[256];
      // What came does not matter; only that the connection then ends.
      if (read(client, buffer, sizeof buffer) < 0) buffer[0] = 0;
      close(client);
    }
  });
  const ProgramResult result = Tarnvel({"info"});
  // Shutting the listener down wakes a blocked accept, so join does not hang.
  shutdown(listener, SHUT_RDWR);
  close(listener);
  vanishing.join();
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.out.ends_with("\nThe object invoked has disconnected from its clients.\r\n")) << result.out;
}

TEST_F(E2eTest, ClosedStandardOutputIsNotSilent) {
  StartServer();
  ASSERT_EQ(Tarnvel({"import", Samples("sample.rnews")}).status, 0);
  // Standard output is a pipe whose reader is gone.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The read end is closed before the fork, so nothing can ever read the child's output.
  close(fds[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    execl(tarnvel_.c_str(), tarnvel_.c_str(), "type", ".", nullptr);
    // Reached only when exec fails; _exit skips the test framework's exit handlers in the child.
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The child must exit rather than die from a signal, and its status must be 1.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace tarnvel::testing
