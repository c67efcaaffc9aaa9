// Fuzz entry for the news service's command handling: the input is what one
// client sends, taken by a fresh session on an in-process server whose
// store lives in a scratch directory. The first byte chooses the client: bit
// 0 makes it a peer (so feeds are stored), bit 1 a client from elsewhere
// (so access is refused until a login), and the output room per step
// (bits 2-7) splits the answers at different places. The command-line
// parsers get each line of the input besides. Used by the libFuzzer target
// and by the corpus test of the normal build.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/nntp/command_line.h"
#include "server/nntp/session.h"

namespace {

// The server and its directory, removed when the process ends.
class ScratchServer {
 public:
  ScratchServer() {
    std::string name = (std::filesystem::temp_directory_path() / "nntp-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) abort();
    dir_ = name;
    tarnvel::ServerLimits limits;
    limits.max_article_size = 64 * 1024;
    server_ = std::make_unique<tarnvel::QuorbelServer>(dir_, limits);
  }
  ~ScratchServer() {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchServer(const ScratchServer&) = delete;
  ScratchServer& operator=(const ScratchServer&) = delete;
  tarnvel::QuorbelServer& server() { return *server_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<tarnvel::QuorbelServer> server_;
};

tarnvel::ClientAddress Client(bool elsewhere) {
  sockaddr_storage storage{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(elsewhere ? 0xC0000201 : INADDR_LOOPBACK);  // 192.0.2.1
  return tarnvel::ClientAddress::FromSockaddr(storage);
}

void ParseLines(std::string_view input) {
  while (!input.empty()) {
    const size_t lf = input.find('\n');
    const std::string_view line = input.substr(0, lf);
    input.remove_prefix(lf == std::string_view::npos ? input.size() : lf + 1);
    if (const std::optional<tarnvel::CommandLine> command = tarnvel::ParseCommandLine(line)) {
      for (const std::string_view arg : command->args) {
        tarnvel::ParseArticleRange(arg);
        tarnvel::IsMessageId(arg);
      }
      if (command->args.size() >= 2)
        tarnvel::ParseNewsTime(command->args[0], command->args[1], true, 0);
      command->RestFrom(1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchServer scratch;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  ParseLines(input);

  tarnvel::NntpSession session(scratch.server(), Client((mode & 2) != 0), (mode & 1) != 0,
                               tarnvel::SessionLimits{});
  const size_t step = 64 + (mode >> 2) * 97;
  std::string out;
  session.Greet(out);
  size_t used = 0;
  while (!session.ended()) {
    if (session.answering()) {
      session.Continue(out, out.size() + step);
    } else {
      const size_t taken = session.Consume(input.substr(used), out, out.size() + step);
      if (taken == 0 && !session.answering()) break;
      used += taken;
    }
    if (out.size() > (1u << 20)) out.clear();
  }
  // Every answer line ends in CR LF.
  if (!out.empty() && out.size() >= 2 && out.substr(out.size() - 2) != "\r\n") abort();
  return 0;
}
