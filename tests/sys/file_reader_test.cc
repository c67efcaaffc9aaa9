#include "sys/file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "support/temp_dir.h"

namespace tarnvel::testing {
namespace {

// While another process holds the exclusive lock (a writer), the load waits.
TEST(ReadFileBytes, WaitsForAWritersLock) {
  TempDir dir;
  const std::string path = dir.Write("locked", "content");
  const int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  auto load = std::async(std::launch::async, [&] { return ReadFileBytes(path); });
  EXPECT_EQ(load.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  flock(writer, LOCK_UN);
  close(writer);
  EXPECT_EQ(load.get(), "content");
}

TEST(ReadFileBytes, ReadsZeroBytesAndLeavesNothingOpen) {
  TempDir dir;
  const std::string bytes("\0\r\n\0", 4);
  const std::string path = dir.Write("z", bytes);
  EXPECT_EQ(ReadFileBytes(path), bytes);
  // The lock is gone: a writer gets its exclusive lock at once.
  const int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  close(writer);
}

TEST(ReadIniValue, MissingFileGivesNothing) {
  EXPECT_FALSE(ReadIniValue("/nonexistent/quorbel.ini", "Setup", "Language").has_value());
}

}  // namespace
}  // namespace tarnvel::testing
