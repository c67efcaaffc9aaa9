// Where the grep command's time goes, per article: the server call that
// fetches the text, cutting it into lines, and matching the lines (literal
// and caseless pattern), each timed on its own. The texts are fetched once
// over the server's socket and then worked on in memory. The splitter is
// measured against the text list's byte loop as its peer.
//
//   grep_parts_bench PROGRAM_DIR [LITERAL [CASELESS]]
//
// PROGRAM_DIR holds the automation.ini that names the running server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/quorbel_calls.h"
#include "base/text_list.h"
#include "automation/automation.h"
#include "base/error.h"
#include "regex/pcre.h"

namespace tarnvel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;  // in-memory parts: the best of these rounds

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The best time of kRounds runs of `work`; a `work` that returns its own
// time (seconds) is taken at its word.
template <typename Work>
double Best(Work&& work) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point start = Clock::now();
    if constexpr (std::is_same_v<decltype(work()), double>) {
      best = std::min(best, work());
    } else {
      work();
      best = std::min(best, Seconds(start));
    }
  }
  return best;
}

struct Articles {
  std::vector<std::string> texts;
  size_t bytes = 0;
  double fetch_seconds = 0;  // the NewsArtText calls only
};

// Every article of every group, fetched as grep fetches them: into one
// string that each text replaces. Only the calls are timed. With `keep`, the
// texts are kept for the in-memory parts instead.
void FetchAll(QuorbelCalls& server, bool keep, Articles& articles) {
  std::string text;
  const int32_t groups = server.NewsGrpCount();
  for (int32_t index = 0; index < groups; ++index) {
    const int32_t handle = server.NewsGrpOpen(server.NewsGrpName(index));
    if (handle < 0) continue;
    const int32_t lowest = server.NewsArtNoMin(handle);
    const int32_t highest = server.NewsArtNoMax(handle);
    const Clock::time_point start = Clock::now();
    for (int64_t number = lowest; number <= highest; ++number) {
      text = server.NewsArtText(handle, static_cast<int32_t>(number));
      if (keep) articles.texts.push_back(std::move(text));
    }
    if (!keep) articles.fetch_seconds += Seconds(start);
    server.NewsGrpClose(handle);
  }
  if (keep) {
    for (const std::string& kept : articles.texts) articles.bytes += kept.size();
  }
}

void Report(const char* what, double seconds, const Articles& articles) {
  const double n = static_cast<double>(articles.texts.size());
  std::printf("  %-34s %9.3f s  %8.2f us/article  %9.1f MB/s\n", what, seconds, seconds * 1e6 / n,
              static_cast<double>(articles.bytes) / seconds / 1e6);
}

// Matching alone: every line of every article, cut beforehand.
double TimeMatching(const std::vector<std::string_view>& all_lines, const char* pattern,
                    uint32_t options, long& hits) {
  TPCRE matcher(true, options);
  matcher.Compile(pattern);
  return Best([&] {
    hits = 0;
    for (std::string_view line : all_lines) hits += matcher.Exec(line.data(), line.size(), 0);
  });
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: grep_parts_bench PROGRAM_DIR [LITERAL [CASELESS]]\n");
    return 2;
  }
  const char* literal = argc > 2 ? argv[2] : "linux";
  const char* caseless = argc > 3 ? argv[3] : "kernel";

  AutomationInitialize();
  std::unique_ptr<AutomationObject> app = CreateOleObject("Quorbel.App", argv[1]);
  QuorbelCalls server(*app);
  Articles articles;
  articles.fetch_seconds = Best([&] {
    Articles timed;
    FetchAll(server, /*keep=*/false, timed);
    return timed.fetch_seconds;
  });
  FetchAll(server, /*keep=*/true, articles);
  if (articles.texts.empty()) {
    std::fprintf(stderr, "grep_parts_bench: the store holds no articles\n");
    return 1;
  }
  std::printf("grep parts: %zu articles, %.1f MB, best of %d rounds each\n",
              articles.texts.size(), static_cast<double>(articles.bytes) / 1e6, kRounds);
  Report("server call (NewsArtText)", articles.fetch_seconds, articles);

  std::vector<std::string_view> lines;
  size_t line_count = 0;
  const double split = Best([&] {
    line_count = 0;
    for (const std::string& text : articles.texts) {
      SplitTextList(text, lines);
      line_count += lines.size();
    }
  });
  Report("split (text list)", split, articles);
  std::printf("  %-34s %zu\n", "lines", line_count);

  std::vector<std::string_view> all_lines;
  all_lines.reserve(line_count);
  for (const std::string& text : articles.texts) {
    SplitTextList(text, lines);
    all_lines.insert(all_lines.end(), lines.begin(), lines.end());
  }
  long literal_hits = 0, caseless_hits = 0;
  const double match_literal = TimeMatching(all_lines, literal, 0, literal_hits);
  const double match_caseless = TimeMatching(all_lines, caseless, PCRE_CASELESS, caseless_hits);
  Report((std::string("match lines '") + literal + "'").c_str(), match_literal, articles);
  Report((std::string("match lines -i '") + caseless + "'").c_str(), match_caseless, articles);
  std::printf("  %-34s %ld and %ld lines\n", "hits", literal_hits, caseless_hits);

  // Whole-article mode: the rejoined text is the subject.
  std::string subject;
  TPCRE whole(true, PCRE_DOTALL);
  whole.Compile(literal);
  long whole_hits = 0;
  const double rejoin_match = Best([&] {
    whole_hits = 0;
    for (const std::string& text : articles.texts) {
      SplitTextList(text, lines);
      JoinTextList(lines, subject);
      whole_hits += whole.Exec(subject.c_str(), subject.size(), 0);
    }
  });
  Report((std::string("-s: split, rejoin, match '") + literal + "'").c_str(), rejoin_match,
         articles);
  std::printf("  %-34s %ld articles\n", "hits", whole_hits);

  const double in_memory = split + match_literal;
  std::printf("  share of the server call in a literal line search: %.0f%%\n",
              100.0 * articles.fetch_seconds / (articles.fetch_seconds + in_memory));
  app.reset();
  AutomationUninitialize();
  return 0;
}

}  // namespace
}  // namespace tarnvel

int main(int argc, char** argv) {
  try {
    return tarnvel::Run(argc, argv);
  } catch (const tarnvel::Exception& error) {
    std::fprintf(stderr, "grep_parts_bench: %s: %s\n", error.Kind().c_str(),
                 error.Message().c_str());
    return 1;
  }
}
