/*
 * Tests the default socket and data paths and the directory checks behind them. MakePrivateDir and
 * MakeSocketDir are run against missing directories, existing ones of several modes, links, plain
 * files, another user's directory and root's shared directories, and each check confirms the mode
 * is left as it was. `Refusal` turns an EUnsafeDirectory into its message so a test can match
 * words in it, with an empty string meaning accepted. The last two tests skip unless run as root.
 */
#include "sys/default_paths.h"

#include <sys/stat.h>
#include <sys/wait.h>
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
  // Either the per-user runtime directory or the per-user fallback under /tmp is accepted.
  EXPECT_TRUE(dir == "/run/user/" + uid + "/quorbel" || dir == "/tmp/quorbel-" + uid) << dir;
  EXPECT_EQ(DefaultDataDir().filename(), "quorbel");
  EXPECT_EQ(DefaultDataDir().parent_path().filename(), "share");
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  // lstat reports a link's own mode rather than its target's; the mask keeps the permission,
  // setuid, setgid and sticky bits, and 0 means lstat failed.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The message of the refusal, or "" when `make` accepted the directory.
template <typename Make>
std::string Refusal(Make make, const std::filesystem::path& dir) {
  // Only EUnsafeDirectory is caught; any other exception escapes and fails the test.
  try {
    make(dir);
  } catch (const EUnsafeDirectory& refusal) {
    return refusal.Message();
  }
  return "";
}

TEST(DefaultPathsTest, MissingDirectoriesAreMadePrivate) {
  TempDir temp;
  for (const auto make : {&MakePrivateDir, &MakeSocketDir}) {
    // Separate parents "p" and "s" give each maker two missing levels, and both levels are checked
    // for 0700.
    const std::filesystem::path dir = temp.path() / (make == &MakePrivateDir ? "p" : "s") / "b";
    ASSERT_EQ(Refusal(make, dir), "");
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(ModeOf(dir.parent_path()), 0700u);
  }
}

TEST(DefaultPathsTest, ExistingDirectoriesKeepTheirMode) {
  struct Case {
    mode_t mode;
    bool private_ok;  // as a data directory
    bool socket_ok;   // as a socket directory
  };
  // Ours: a socket may live in any directory of ours, shared ones included;
  // data only in one that nobody else may enter.
  const Case cases[] = {
      {0700, true, true}, {0750, false, true}, {0755, false, true},
      {01777, false, true}, {0711, false, true},
  };
  TempDir temp;
  for (const Case& c : cases) {
    const std::filesystem::path dir = temp.path() / std::to_string(c.mode);
    // mkdir's mode is reduced by the umask and chmod's is not, so chmod sets the exact mode under
    // test.
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    const std::string as_data = Refusal(MakePrivateDir, dir);
    EXPECT_EQ(as_data.empty(), c.private_ok) << std::oct << c.mode << ": " << as_data;
    if (!c.private_ok) {
      EXPECT_NE(as_data.find("open to other users"), std::string::npos) << as_data;
    }
    EXPECT_EQ(IsPrivateDir(dir), c.private_ok) << std::oct << c.mode;
    EXPECT_EQ(Refusal(MakeSocketDir, dir).empty(), c.socket_ok) << std::oct << c.mode;
    // Neither maker may change an existing directory's mode, accepted or not.
    EXPECT_EQ(ModeOf(dir), c.mode) << "changed " << std::oct << c.mode;
  }
}

TEST(DefaultPathsTest, LinksAndFilesAreRefused) {
  TempDir temp;
  const std::filesystem::path dir = temp.path() / "real";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The link points at a real 0700 directory, so only the link itself can cause the refusal.
  std::filesystem::create_directory_symlink(dir, temp.path() / "link");
  temp.Write("file", "x");
  for (const auto make : {&MakePrivateDir, &MakeSocketDir}) {
    EXPECT_NE(Refusal(make, temp.path() / "link").find("is a symbolic link"), std::string::npos);
    // With a trailing slash, system calls follow the link, so this checks that the link is still
    // seen.
    EXPECT_NE(Refusal(make, temp.path() / "link/").find("is a symbolic link"), std::string::npos);
    EXPECT_NE(Refusal(make, temp.path() / "file").find("is not a directory"), std::string::npos);
    // A file as the parent means the directory cannot be made at all.
    EXPECT_NE(Refusal(make, temp.path() / "file" / "sub").find("cannot create"), std::string::npos);
  }
  EXPECT_FALSE(IsPrivateDir(temp.path() / "link"));
}

// Needs root to give a directory away.
TEST(DefaultPathsTest, AnotherUsersDirectoryIsRefused) {
  TempDir temp;
  const std::filesystem::path dir = temp.path() / "theirs";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // Giving the directory to uid and gid 65534 needs root; without it the test is skipped.
  if (chown(dir.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a directory away";
  // The refusal holds whatever the mode, the world-writable sticky one included.
  for (const mode_t mode : {0700, 0755, 01777}) {
    ASSERT_EQ(chmod(dir.c_str(), mode), 0);
    EXPECT_NE(Refusal(MakePrivateDir, dir).find("belongs to another user"), std::string::npos);
    EXPECT_NE(Refusal(MakeSocketDir, dir).find("belongs to another user"), std::string::npos);
    EXPECT_EQ(ModeOf(dir), mode);
  }
}

// Root's shared directories, seen by an ordinary user (a child that root
// turns into "nobody"): like /tmp they may hold a socket only with the
// sticky bit, which keeps others from swapping it.
TEST(DefaultPathsTest, RootsSharedDirectoryNeedsTheStickyBit) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir temp;
  // mkdtemp makes the directory 0700, so it is opened up for the unprivileged child to reach the
  // cases inside.
  ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
  struct Case {
    mode_t mode;
    bool socket_ok;
  };
  // 0755 is accepted because others cannot write it; 0777 and 0775 let others write with no sticky
  // bit and are refused; 01777 has the sticky bit.
  const Case cases[] = {{01777, true}, {0777, false}, {0775, false}, {0755, true}};
  for (const Case& c : cases) {
    const std::filesystem::path dir = temp.path() / std::to_string(c.mode);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    // Forking confines the change of user to the child, so the parent stays root for the later
    // cases.
    const pid_t child = fork();
    if (child == 0) {
      // The group is changed first, since once the uid is dropped the process can no longer change
      // its gid; exit 3 marks that failure.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      try {
        MakeSocketDir(dir);
      } catch (const EUnsafeDirectory& refusal) {
        // Exit 0 means accepted, 1 a refusal naming the missing sticky bit, 2 any other refusal;
        // the parent expects only 0 or 1.
        _exit(refusal.Message().find("no sticky bit") != std::string::npos ? 1 : 2);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.socket_ok ? 0 : 1) << std::oct << c.mode;
    EXPECT_EQ(ModeOf(dir), c.mode);
  }
}

}  // namespace
}  // namespace tarnvel::testing
