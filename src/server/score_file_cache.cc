#include "server/score_file_cache.h"

#include <system_error>

#include "base/error.h"
#include "sys/file_reader.h"

namespace tarnvel {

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

  if (now.type != std::filesystem::file_type::regular) {
    warnings.push_back(EFOpenError::ForPath(file_.string()).Message());
    return rules_;
  }
  try {
    rules_ = ScoreRules::Parse(ReadFileBytes(file_.string()), warnings);
  } catch (const EFOpenError& failure) {
    warnings.push_back(failure.Message());
  }
  return rules_;
}

}  // namespace tarnvel
