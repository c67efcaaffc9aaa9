// Line-by-line matching speed of the studied (JIT) matcher against the
// interpreter, over generated article text, as grep runs it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "regex/pcre.h"

namespace {

using tarnvel::TPCRE;

// One line as an offset and length into Corpus::bytes; the lines are stored there back to back
// with no line ends, so each span is the line text alone.
struct Line {
  size_t start;
  size_t length;
};

struct Corpus {
  std::string bytes;
  std::vector<Line> lines;
};

const char* const kWords[] = {
    "the",    "kernel", "module",  "driver", "build",   "question", "answer", "network",
    "server", "client", "message", "group",  "article", "thanks",   "works",  "again",
    "error",  "memory", "file",    "system", "config",  "Linux",    "debian", "package",
    "update", "version", "patch",  "list",   "mail",    "news",     "read",   "post",
    "I",      "you",    "we",      "it",     "is",      "was",      "not",    "with",
    "from",   "that",   "this",    "have",   "on",      "in",       "for",    "and",
};

// Appends random words, separated by single spaces, until the length reaches min_length; the last
// word can carry it past, so Words(rng, 30) returns 30 or more characters.
std::string Words(std::mt19937& rng, size_t min_length) {
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  std::string text;
  while (text.size() < min_length) {
    if (!text.empty()) text += ' ';
    text += kWords[pick(rng)];
  }
  return text;
}

// Articles of header lines, body text and quoted lines, about `target` bytes.
Corpus MakeCorpus(size_t target) {
  // Fixed seed: every run builds the same corpus, so match counts and speeds compare between runs.
  std::mt19937 rng(20240305);
  std::uniform_int_distribution<int> number(1, 99999);
  std::uniform_int_distribution<int> body_lines(5, 40);
  std::uniform_int_distribution<int> percent(0, 99);
  Corpus c;
  // The size is checked only between articles, so the corpus ends past target by up to one
  // article; the extra reserve leaves room for part of that overshoot.
  c.bytes.reserve(target + 4096);
  // Records the offset before appending, so start points at the line's first byte.
  auto add = [&c](const std::string& line) {
    c.lines.push_back({c.bytes.size(), line.size()});
    c.bytes += line;
  };
  while (c.bytes.size() < target) {
    const std::string n = std::to_string(number(rng));
    add("Path: news.example.org!feeder.example.net!not-for-mail");
    add("From: User " + n + " <user" + n + "@example.com>");
    add("Newsgroups: comp.os.linux.misc,de.comp.os.unix.linux.misc");
    add("Subject: Re: " + Words(rng, 30));
    add("Date: Tue, 05 Mar 2024 10:" + std::to_string(10 + number(rng) % 50) + ":00 GMT");
    add("Message-ID: <" + n + "." + std::to_string(number(rng)) + "@news.example.org>");
    add("References: <" + std::to_string(number(rng)) + "@news.example.org>");
    add("Lines: 25");
    add("");
    const int count = body_lines(rng);
    for (int i = 0; i < count; ++i) {
      const int kind = percent(rng);
      // Of the 100 values of percent, 0-24 give a quoted line, 25-32 a doubly quoted one, 33-37 an
      // empty line and the remaining 62 plain text.
      if (kind < 25) {
        add("> " + Words(rng, 60));
      } else if (kind < 33) {
        add(">> " + Words(rng, 58));
      } else if (kind < 38) {
        add("");
      } else {
        add(Words(rng, 68));
      }
    }
    add("-- ");
    add("Signature line " + n);
  }
  return c;
}

struct Run {
  double mb_per_s;
  size_t matches;
};

// Runs three full passes and keeps the highest throughput, corpus bytes over pass time; matches
// comes from the last pass and counts lines whose Exec result is nonzero.
Run MatchAll(TPCRE& re, const Corpus& c) {
  double best = 0;
  size_t matches = 0;
  for (int round = 0; round < 3; ++round) {
    matches = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Line& line : c.lines) {
      if (re.Exec(c.bytes.data() + line.start, line.length, 0)) ++matches;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::max(best, static_cast<double>(c.bytes.size()) / 1e6 / took.count());
  }
  return {best, matches};
}

}  // namespace

int main() {
  const Corpus corpus = MakeCorpus(40u * 1000 * 1000);
  std::printf("%zu lines, %.1f MB; best of 3 passes\n", corpus.lines.size(),
              static_cast<double>(corpus.bytes.size()) / 1e6);
  struct Case {
    const char* name;
    const char* pattern;
    uint32_t options;
  };
  const Case cases[] = {
      {"literal", "segfault", 0},
      {"caseless literal", "linux", tarnvel::PCRE_CASELESS},
      {"class/alternation", "\\b(driver|module)s? [a-z]+ (error|patch|update)\\b", 0},
  };
  std::printf("%-18s %12s %12s %7s %9s\n", "pattern", "JIT MB/s", "interp MB/s", "ratio", "matches");
  for (const Case& c : cases) {
    // The same pattern is compiled twice, once with true for the studied (JIT) matcher and once
    // with false for the interpreter, so the two runs differ only in that.
    TPCRE jit(true, c.options);
    jit.Compile(c.pattern);
    TPCRE interpreted(false, c.options);
    interpreted.Compile(c.pattern);
    const Run fast = MatchAll(jit, corpus);
    const Run slow = MatchAll(interpreted, corpus);
    // A ratio above 1 means the JIT pass was faster; MISMATCH is printed when the two matchers
    // count different numbers of lines.
    std::printf("%-18s %12.0f %12.0f %6.1fx %9zu%s%s\n", c.name, fast.mb_per_s, slow.mb_per_s,
                fast.mb_per_s / slow.mb_per_s, fast.matches, jit.IsStudied() ? "" : " (no JIT)",
                fast.matches == slow.matches ? "" : " MISMATCH");
  }
  return 0;
}
