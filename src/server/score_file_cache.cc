#include <fstream>
#include <system_error>

#include "base/error.h"
#include "server/score_rules.h"

namespace tarnvel {
namespace {

// The whole file as bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return !in.bad();
}

}  // namespace

ScoreFileCache::ScoreFileCache(std::filesystem::path data_dir)
    : file_(std::move(data_dir) / kScoreFileName) {}

const ScoreRules& ScoreFileCache::Current(std::vector<std::string>& warnings) {
  // The stamp is taken before reading: a write that lands while the file is
  // read changes it again, so the next call reads the finished file.
  Stamp now;
  std::error_code error;
  now.type = std::filesystem::status(file_, error).type();
  if (now.type == std::filesystem::file_type::regular) {
    now.modified = std::filesystem::last_write_time(file_, error);
    now.size = std::filesystem::file_size(file_, error);
  }
  if (loaded_ && *loaded_ == now) return rules_;
  loaded_ = now;
  rules_ = ScoreRules();
  if (now.type == std::filesystem::file_type::not_found) return rules_;

  std::string text;
  if (now.type != std::filesystem::file_type::regular || !ReadWholeFile(file_, text)) {
    warnings.push_back(EFOpenError::ForPath(file_.string()).Message());
    return rules_;
  }
  rules_ = ScoreRules::Parse(text, warnings);
  return rules_;
}

}  // namespace tarnvel
