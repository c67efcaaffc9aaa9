// A plain blocking NNTP client for the tests, and the port a private
// quorbeld's news service listens on (from its log).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/server_fixture.h"
#include "sys/unique_fd.h"

namespace tarnvel::testing {

// The port of the `nth` "NNTP service on 127.0.0.1:PORT" line of the
// server's log (a restarted server writes the second); waits a while for
// it, as the line is written just after the server answers.
inline int NntpPort(const ServerProcess& server, int nth = 1) {
  const std::regex pattern("NNTP service on 127\\.0\\.0\\.1:([0-9]+)");
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(server.store_dir() / "quorbeld.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    int seen = 0;
    for (auto match = std::sregex_iterator(log.begin(), log.end(), pattern);
         match != std::sregex_iterator(); ++match)
      if (++seen == nth) return std::stoi((*match)[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("no NNTP service in the log");
}

class NntpClient {
 public:
  // `receive_buffer`: a small one makes a client that reads slowly stall the
  // server's output soon.
  explicit NntpClient(int port, int receive_buffer = 0)
      : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (receive_buffer > 0)
      setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect to the news service");
  }

  void Send(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = send(fd_.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      sent += static_cast<size_t>(n);
    }
  }

  // One line without its CR LF; "<eof>" when the server closed, "<timeout>"
  // when nothing came in `seconds`.
  std::string ReadLine(double seconds = 10) {
    for (;;) {
      const size_t lf = buffer_.find("\r\n");
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 2);
        return line;
      }
      pollfd ready{fd_.get(), POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) return "<timeout>";
      char chunk[65536];
      const ssize_t n = recv(fd_.get(), chunk, sizeof chunk, 0);
      if (n <= 0) return "<eof>";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // The lines of a multi-line block up to its ".", dots unstuffed, each
  // line with CR LF.
  std::string ReadBlock() {
    std::string block;
    for (;;) {
      std::string line = ReadLine();
      if (line == "." || line == "<eof>" || line == "<timeout>") return block;
      if (!line.empty() && line[0] == '.') line.erase(0, 1);
      block += line + "\r\n";
    }
  }

  // Sends a command and returns its first answer line.
  std::string Command(const std::string& line) {
    Send(line + "\r\n");
    return ReadLine();
  }

  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::string buffer_;
};

}  // namespace tarnvel::testing
