// Writes the mailbox the import benchmarks read: a separator line, a short
// header, a body of about 45 lines and an empty line per message, LF line
// ends, about 3 KB a message. Some body lines begin ">From ", as a mail
// program quotes them. The content depends only on the message count, so
// runs compare. With --rnews the same messages are written as an rnews
// batch instead: a "#! rnews <bytes>" line before each, no separator line
// and no quoting.
//
//   import_bench_mbox [--rnews] FILE [COUNT]      (COUNT defaults to 100000)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kWords[] = {
    "server", "import", "group",  "article", "message", "header", "body",   "line",
    "store",  "news",   "reader", "poster",  "thread",  "reply",  "quote",  "text",
    "batch",  "count",  "number", "mailbox", "archive", "window", "system", "local"};

// Fixed-seed xorshift: the same file on every run.
class Random {
 public:
  uint32_t Below(uint32_t limit) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ % limit);
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

void AppendMessage(std::string& out, long index, Random& random, bool rnews) {
  const std::string n = std::to_string(index);
  const std::string poster = "poster" + std::to_string(index % 97);
  if (!rnews) out += "From " + poster + "@example.invalid Sat Jan  1 00:00:00 2000\n";
  const size_t start = out.size();
  out += "From: " + poster + " <" + poster + "@example.invalid>\n";
  out += "Newsgroups: tarnvel.bench.g" + std::to_string(index % 10) + "\n";
  out += "Subject: Benchmark message " + n + "\n";
  out += "Date: Sat, 01 Jan 2000 00:00:00 GMT\n";
  out += "Message-ID: <" + n + ".bench@tarnvel.invalid>\n";
  out += "\n";
  const uint32_t lines = 30 + random.Below(31);
  for (uint32_t line = 0; line < lines; ++line) {
    if (random.Below(50) == 0) out += rnews ? "From the archive: " : ">From the archive: ";
    const uint32_t words = 6 + random.Below(7);
    for (uint32_t word = 0; word < words; ++word) {
      if (word > 0) out += ' ';
      out += kWords[random.Below(std::size(kWords))];
    }
    out += '\n';
  }
  // mbox ends every message with an empty line before the next separator.
  out += '\n';
  if (rnews) out.insert(start, "#! rnews " + std::to_string(out.size() - start) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool rnews = argc > 1 && std::string_view(argv[1]) == "--rnews";
  if (rnews) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fputs("usage: import_bench_mbox [--rnews] FILE [COUNT]\n", stderr);
    return 2;
  }
  const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 100000;
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  if (!file) {
    std::fprintf(stderr, "import_bench_mbox: cannot write %s\n", argv[1]);
    return 1;
  }
  Random random;
  std::string chunk;
  for (long index = 1; index <= count; ++index) {
    AppendMessage(chunk, index, random, rnews);
    if (chunk.size() >= (1u << 20)) {
      file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "import_bench_mbox: write to %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
