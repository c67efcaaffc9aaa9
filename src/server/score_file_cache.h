// The rules of the data directory's score file, read again when the file's
// modification time or size changed, so that edits take effect while the
// server runs. A missing file means no rules; one that cannot be read means
// no rules and a warning.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/score/score_rules.h"

namespace tarnvel {

class ScoreFileCache {
 public:
  explicit ScoreFileCache(std::filesystem::path data_dir);

  // The rules as the file stands now. warnings gets the texts of a fresh
  // read only (the parse warnings, or the file not being readable), so each
  // problem is reported once per change of the file. The rules stay valid
  // until the next call.
  const ScoreRules& Current(std::vector<std::string>& warnings);

 private:
  // What the file looked like when it was last read.
  struct Stamp {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::filesystem::file_time_type modified{};
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };

  std::filesystem::path file_;
  std::optional<Stamp> loaded_;  // nothing before the first read
  ScoreRules rules_;
};

}  // namespace tarnvel
