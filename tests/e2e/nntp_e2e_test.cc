// The news service with clients this project did not write: Python's
// nntplib over every reader command, suck pulling a group, and feeds in
// with nntplib's IHAVE and suck's rpost, seen afterwards by tarnvel.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "automation/remote_object.h"
#include "e2e/e2e_fixture.h"
#include "nntp/nntp_client.h"
#include "nntp/nntp_test_util.h"
#include "sys/unix_socket.h"

namespace tarnvel::testing {
namespace {

const char kPython[] = "/usr/bin/python3";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string WithLfEnds(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Articles with bare LF line ends (as the automation method NewsImport
// takes them), lines that start with dots, a folded header, and one CR LF
// article among them.
const std::vector<std::string> kArticles = {
    "Path: feed!not-for-mail\nFrom: Eve <eve@example.org>\nNewsgroups: nntp.test\n"
    "Subject: dots\nDate: Sun, 06 Dec 2026 09:00:00 GMT\nMessage-ID: <lf.1@e2e>\n\n"
    "first\n.dot line\n..two dots\n.\nlast\n",
    "Path: feed!not-for-mail\nFrom: Fred <fred@example.org>\nNewsgroups: nntp.test,nntp.other\n"
    "Subject: folded\n\tsubject\nDate: Sun, 06 Dec 2026 09:01:00 GMT\n"
    "Message-ID: <lf.2@e2e>\nReferences: <lf.1@e2e>\n\nbody\n",
    "Path: feed!not-for-mail\r\nFrom: Gus <gus@example.org>\r\nNewsgroups: nntp.test\r\n"
    "Subject: crlf\r\nDate: Sun, 06 Dec 2026 09:02:00 GMT\r\nMessage-ID: <crlf.1@e2e>\r\n\r\n"
    ".\r\nend\r\n",
};

class NntpE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    StartServer({"--nntp", "127.0.0.1:0"});
    port_ = NntpPort(*server_);
    RemoteObject app(ConnectUnix(server_->socket_path()));
    for (const std::string& article : kArticles)
      ASSERT_TRUE(app.Call("NewsImport", {Arg::Val(article), Arg::Val(""), Arg::Val(false),
                                          Arg::Val(false)})
                      .AsBoolean());
    const ProgramResult imported =
        Tarnvel({"import", Samples("sample.rnews"), Samples("sample.mbox")});
    ASSERT_NE(imported.out.find("Imported/New: 6"), std::string::npos) << imported.out;
  }

  // The stored bytes of every article, as `tarnvel type` gives them, in
  // files GROUP/NUMBER under `dir`.
  void SaveStored(const std::filesystem::path& dir) {
    const ProgramResult groups = Tarnvel({"groups"});
    std::istringstream lines(groups.out);
    std::string line;
    while (std::getline(lines, line)) {
      // "name:count:min:max"
      std::vector<std::string> parts;
      std::istringstream fields(line.substr(0, line.find('\r')));
      for (std::string part; std::getline(fields, part, ':');) parts.push_back(part);
      ASSERT_EQ(parts.size(), 4u) << line;
      std::filesystem::create_directories(dir / parts[0]);
      for (int n = std::stoi(parts[2]); n <= std::stoi(parts[3]); ++n) {
        const ProgramResult article =
            Tarnvel({"type", "-" + std::to_string(n), "^" + parts[0] + "$"});
        ASSERT_EQ(article.status, 0);
        std::ofstream(dir / parts[0] / std::to_string(n), std::ios::binary) << article.out;
      }
    }
  }

  int port_ = 0;
};

TEST_F(NntpE2eTest, NntplibReadsEveryReaderCommand) {
  // The loopback as a peer: the greeting says posting is allowed.
  std::ofstream(server_->store_dir() / "peers") << "127.0.0.1\n";
  SaveStored(files_.path() / "stored");
  const ProgramResult check =
      RunProgram(kPython, {std::string(TARNVEL_E2E_DIR) + "/nntp_reader_check.py",
                           std::to_string(port_), (files_.path() / "stored").string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "ok\n");
}

TEST_F(NntpE2eTest, SuckPullsEveryArticleOfAGroup) {
  const std::filesystem::path work = files_.path() / "suck";
  for (const char* dir : {"msgs", "data", "tmp"}) std::filesystem::create_directories(work / dir);
  std::ofstream(work / "data" / "sucknewsrc") << "nntp.test 0\n";
  const ProgramResult pulled =
      RunProgram("/usr/bin/suck", {"127.0.0.1", "-N", std::to_string(port_), "-dm", "msgs", "-dd",
                                   "data", "-dt", "tmp", "-m", "-n", "-c", "-K", "-q"},
                 work);
  ASSERT_EQ(pulled.status, 0) << pulled.out << pulled.err;

  // suck writes its files with LF line ends, as a spool keeps them: an
  // article stored so comes back byte for byte, a CR LF one with LF ends.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(work / "msgs"))
    files.push_back(ReadFile(entry.path()));
  std::vector<std::string> expected = {kArticles[0], kArticles[1], WithLfEnds(kArticles[2])};
  std::sort(files.begin(), files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  EXPECT_EQ(ReadFile(work / "data" / "sucknewsrc"), "nntp.test 3\n");
}

TEST_F(NntpE2eTest, IhaveFeedFromAPeerRefusesDuplicatesAndTarnvelSeesTheNewArticles) {
  std::ofstream(server_->store_dir() / "peers") << "# the feeding host\n127.0.0.1\n";
  std::vector<std::string> args = {std::string(TARNVEL_E2E_DIR) + "/nntp_feed.py",
                                   std::to_string(port_)};
  for (int i = 1; i <= 3; ++i)
    args.push_back(WriteFile("in" + std::to_string(i),
                             "Path: peer!x\r\nFrom: p@example.org\r\nNewsgroups: feed.in\r\n"
                             "Subject: fed " + std::to_string(i) + "\r\nMessage-ID: <in." +
                                 std::to_string(i) + "@peer>\r\n\r\n.body\r\n")
                       .string());
  args.push_back(WriteFile("known", kArticles[2]).string());  // imported before
  args.push_back(args[2]);                                    // offered twice
  args.push_back(WriteFile("nogroup", "Message-ID: <ng@peer>\r\n\r\nx\r\n").string());
  const ProgramResult fed = RunProgram(kPython, args);
  EXPECT_EQ(fed.status, 0) << fed.err;
  EXPECT_EQ(fed.out,
            "<in.1@peer> 235\n<in.2@peer> 235\n<in.3@peer> 235\n<crlf.1@e2e> 435\n"
            "<in.1@peer> 435\n<ng@peer> 437\n");

  const ProgramResult groups = Tarnvel({"groups", "^feed"});
  EXPECT_EQ(groups.out, "feed.in:3:1:3\r\n");
  EXPECT_EQ(Tarnvel({"type", "-2", "^feed\\.in$"}).out,
            "Path: peer!x\r\nFrom: p@example.org\r\nNewsgroups: feed.in\r\nSubject: fed 2\r\n"
            "Message-ID: <in.2@peer>\r\n\r\n.body\r\n");
}

TEST_F(NntpE2eTest, RpostPostsAfterLoggingIn) {
  // A yescrypt hash of "secret word"; the loopback is no peer here.
  std::ofstream(server_->store_dir() / "passwd")
      << "poster:" << Hash("$y$", "secret word") << "\n";
  const std::string article =
      "From: poster@example.org\nNewsgroups: posted.here\nSubject: via rpost\n"
      "Message-ID: <rpost.1@e2e>\n\n.leading dot\nbody\n";
  std::ofstream(files_.path() / "article1") << article;
  std::ofstream(files_.path() / "batch") << (files_.path() / "article1").string() << "\n";
  const ProgramResult posted = RunProgram(
      "/usr/bin/rpost", {"127.0.0.1", "-N", std::to_string(port_), "-U", "poster", "-P",
                         "secret word", "-i", "-b", (files_.path() / "batch").string()},
      files_.path());
  EXPECT_EQ(posted.status, 0) << posted.out << posted.err;
  EXPECT_EQ(Tarnvel({"groups", "^posted"}).out, "posted.here:1:1:1\r\n");
  // Posted over the wire, the article is stored with CR LF line ends.
  std::string crlf;
  for (const char c : article) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(Tarnvel({"type", "-1", "^posted\\.here$"}).out, crlf);

  // A wrong password posts nothing.
  std::ofstream(files_.path() / "article2") << "Newsgroups: posted.here\nSubject: no\n\nx\n";
  std::ofstream(files_.path() / "batch") << (files_.path() / "article2").string() << "\n";
  RunProgram("/usr/bin/rpost", {"127.0.0.1", "-N", std::to_string(port_), "-U", "poster", "-P",
                                "wrong", "-i", "-b", (files_.path() / "batch").string()},
             files_.path());
  EXPECT_EQ(Tarnvel({"groups", "^posted"}).out, "posted.here:1:1:1\r\n");
}

}  // namespace
}  // namespace tarnvel::testing
