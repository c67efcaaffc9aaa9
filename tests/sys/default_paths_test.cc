#include "sys/default_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarnvel::testing {
namespace {

TEST(DefaultPathsTest, SocketLivesInTheUsersRuntimeDirectoryOrUnderTmp) {
  const std::string uid = std::to_string(getuid());
  const std::filesystem::path socket = DefaultSocketPath();
  EXPECT_EQ(socket.filename(), "quorbeld.sock");
  const std::string dir = socket.parent_path().string();
  EXPECT_TRUE(dir == "/run/user/" + uid + "/quorbel" || dir == "/tmp/quorbel-" + uid) << dir;
  EXPECT_EQ(DefaultDataDir().filename(), "quorbel");
  EXPECT_EQ(DefaultDataDir().parent_path().filename(), "share");
}

TEST(DefaultPathsTest, PrivateDirectoriesAreClosedToOthersAndNeverSymlinks) {
  TempDir temp;
  const std::filesystem::path dir = temp.path() / "a" / "b";
  ASSERT_TRUE(MakePrivateDir(dir));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(MakePrivateDir(dir));
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::filesystem::create_directory_symlink(dir, temp.path() / "link");
  EXPECT_FALSE(MakePrivateDir(temp.path() / "link"));
}

}  // namespace
}  // namespace tarnvel::testing
