// The server's scoring of articles by the rules kept in the score file of
// its data directory. The server calls these for NewsScoreListFor and
// NewsScoreTest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "server/logger.h"

namespace tarnvel {

// The score rules that apply to `group`, as text (CR LF separated lines).
std::string ScoreListFor(const std::filesystem::path& data_dir, std::string_view group);

// Scores `article` (whole text, CR LF line ends) for `group` and returns the
// final score. `group` may be rewritten (the group the article was really
// scored for); `match_list` is filled with the rules that matched. Problems
// with the rules are written to `log`.
int32_t ScoreTest(const std::filesystem::path& data_dir, std::string& group,
                  std::string_view article, std::string& match_list, Logger& log);

}  // namespace tarnvel
