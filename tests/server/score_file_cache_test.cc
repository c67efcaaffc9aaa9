/*
 * Tests ScoreFileCache, which reads the score file in a directory and hands out its rules through
 * Current, adding any warnings to the caller's list. The cases show that a missing file means no
 * rules and no warning. They show that a change of size or modification time makes it read the
 * file again. Changed contents under an unchanged size and time are not seen, and the first read's
 * warnings are not repeated. A path that cannot be opened gives one warning and no rules.
 */
#include "server/score_file_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "support/temp_dir.h"

namespace tarnvel {
namespace {

class ScoreFileCacheTest : public ::testing::Test {
 protected:
  // Truncates and rewrites the score file in binary mode, so its byte size is exactly that of
  // text.
  void Write(const std::string& text) {
    std::ofstream(dir_ / kScoreFileName, std::ios::binary | std::ios::trunc) << text;
  }
  // Scores a fixed article whose Subject is linux in de.test through the cache's current rules;
  // warnings receives whatever the cache reports.
  int32_t Score(ScoreFileCache& cache, std::vector<std::string>& warnings) {
    std::string match_list;
    return cache.Current(warnings).Test("de.test", "Subject: linux\r\n\r\n", match_list);
  }

  testing::TempDir temp_;
  const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(ScoreFileCacheTest, MissingFileMeansNoRules) {
  ScoreFileCache cache(dir_);
  std::vector<std::string> warnings;
  EXPECT_EQ(Score(cache, warnings), 0);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ScoreFileCacheTest, RereadsWhenSizeOrModificationTimeChange) {
  const auto file = dir_ / kScoreFileName;
  Write("[de.*]\nScore: 10\nSubject: linux\n");
  ScoreFileCache cache(dir_);
  std::vector<std::string> warnings;
  EXPECT_EQ(Score(cache, warnings), 10);

  Write("[de.*]\nScore: 250\nSubject: linux\n");  // other size
  EXPECT_EQ(Score(cache, warnings), 250);

  // Same size within one timestamp tick: the time is set apart by hand.
  const auto before = std::filesystem::last_write_time(file);
  Write("[de.*]\nScore: 470\nSubject: linux\n");
  // The 470 file has the same size as the 250 file, so only the moved modification time lets the
  // cache see the change.
  std::filesystem::last_write_time(file, before + std::chrono::seconds(5));
  EXPECT_EQ(Score(cache, warnings), 470);

  std::filesystem::remove(file);
  EXPECT_EQ(Score(cache, warnings), 0);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ScoreFileCacheTest, UnchangedFileIsNotReadAgain) {
  const auto file = dir_ / kScoreFileName;
  // The last condition's regex does not compile, so that whole entry is skipped with one warning
  // and the article scores 0.
  Write("[de.*]\nScore: 10\nSubject: linux\nSubject: (\n");
  const auto written = std::filesystem::last_write_time(file);
  ScoreFileCache cache(dir_);
  std::vector<std::string> warnings;
  EXPECT_EQ(Score(cache, warnings), 0);
  EXPECT_EQ(warnings.size(), 1u);

  // Changed contents behind the same size and time stay unseen; the
  // warnings of the first read are not repeated.
  Write("[de.*]\nScore: 10\nSubject: linux\nSubject: .\n");
  std::filesystem::last_write_time(file, written);
  warnings.clear();
  EXPECT_EQ(Score(cache, warnings), 0);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ScoreFileCacheTest, UnreadableFileWarnsAndMeansNoRules) {
  // A directory in place of the file cannot be opened as one.
  std::filesystem::create_directory(dir_ / kScoreFileName);
  ScoreFileCache cache(dir_);
  std::vector<std::string> warnings;
  EXPECT_EQ(Score(cache, warnings), 0);
  EXPECT_EQ(warnings,
            std::vector<std::string>{"Datei " + (dir_ / kScoreFileName).string() +
                                     " kann nicht geöffnet werden"});
}

}  // namespace
}  // namespace tarnvel
