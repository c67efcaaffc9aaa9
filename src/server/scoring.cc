// Scoring through the score file of the data directory: its rules are kept
// per directory and read again when the file changes.
#include "server/scoring.h"

#include <map>
#include <mutex>
#include <vector>

#include "server/score_rules.h"

namespace tarnvel {
namespace {

std::mutex cache_mutex;

// The rules of `data_dir` as the file stands now; warnings of a fresh read
// go to `log` once. The caller holds cache_mutex.
const ScoreRules& CurrentRules(const std::filesystem::path& data_dir, Logger* log) {
  static std::map<std::filesystem::path, ScoreFileCache> caches;
  auto cache = caches.try_emplace(data_dir, data_dir).first;
  std::vector<std::string> warnings;
  const ScoreRules& rules = cache->second.Current(warnings);
  if (log != nullptr) {
    for (const std::string& warning : warnings) log->Log("Score file: " + warning);
  }
  return rules;
}

}  // namespace

std::string ScoreListFor(const std::filesystem::path& data_dir, std::string_view group) {
  std::lock_guard lock(cache_mutex);
  return CurrentRules(data_dir, nullptr).ListFor(group);
}

int32_t ScoreTest(const std::filesystem::path& data_dir, std::string& group,
                  std::string_view article, std::string& match_list, Logger& log) {
  std::lock_guard lock(cache_mutex);
  const ScoreRules& rules = CurrentRules(data_dir, &log);
  group = ScoreGroupName(group);
  match_list.clear();
  return rules.Test(group, article, match_list);
}

}  // namespace tarnvel
