#include "app/file_mask.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sys/unique_fd.h"

namespace tarnvel::testing {
namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};

constexpr MaskCase kMaskCases[] = {
    {"notes.txt", "notes.txt", true},
    {"notes.txt", "Notes.txt", false},  // names compare with case
    {"*", "notes.txt", true},
    {"*", ".hidden", true},  // a leading dot is an ordinary byte
    {"*.txt", "notes.txt", true},
    {"*.txt", ".txt", true},
    {"*.txt", "notes.txt.bak", false},
    {"*.txt", "notes.TXT", false},
    {"*.*", "noext", false},
    {"?", "a", true},
    {"?", "ab", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"??.msg", "ab.msg", true},
    {"??.msg", "a.msg", false},
    {"a*b*c", "a-b-b-c", true},
    {"a*b*c", "a-b-c-d", false},
    {"*a", "*xa", true},   // a star in a name is no wildcard
    {"*ab", "aab", true},  // the star must give back what it took
    {"a**", "a", true},
    {"[ab]", "[ab]", true},  // brackets and backslashes are plain bytes
    {"[ab]", "a", false},
    {"x\\?", "x\\y", true},
    {"x\\?", "x?", false},
    {"", "a", false},
};

TEST(MaskMatchesTest, Table) {
  for (const MaskCase& c : kMaskCases) {
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches)
        << "mask '" << c.mask << "' name '" << c.name << "'";
  }
}

TEST(FullPathTest, ResolvesDotsLexically) {
  EXPECT_EQ(FullPath("/a/./b//c/../d"), "/a/b/d");
  EXPECT_EQ(FullPath("/a/b/*.txt"), "/a/b/*.txt");
  EXPECT_EQ(FullPath("/../x"), "/x");
}

TEST(FullPathTest, RelativeGoesBehindTheCurrentDirectory) {
  TempDir dir;
  dir.MakeDir("real");
  dir.Link("real", "link");
  ScopedCurrentDir cd(dir.path());
  EXPECT_EQ(FullPath("notes.txt"), dir / "notes.txt");
  EXPECT_EQ(FullPath("./sub/../*.msg"), dir / "*.msg");
  // The link is not followed: ".." steps back over its name.
  EXPECT_EQ(FullPath("link/../x"), dir / "x");
}

class MatchingFilesTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(MatchingFilesTest, BytewiseNameOrderHiddenFilesIncluded) {
  for (const char* name : {"b.msg", "a.msg", "C.msg", ".h.msg", "x.txt", "a.msg.bak"})
    dir_.Write(name, "x");
  const std::vector<std::string> expected = {dir_ / ".h.msg", dir_ / "C.msg", dir_ / "a.msg",
                                             dir_ / "b.msg"};
  EXPECT_EQ(MatchingFiles(dir_ / "*.msg"), expected);
}

TEST_F(MatchingFilesTest, DirectoriesAndLinksToThemArePassedOver) {
  dir_.Write("a.msg", "x");
  dir_.MakeDir("sub.msg");
  dir_.Link("sub.msg", "to-dir.msg");
  dir_.Link("a.msg", "to-file.msg");
  dir_.Link("missing", "dangling.msg");
  // A dangling link is no directory: it is taken, and reading it fails later.
  const std::vector<std::string> expected = {dir_ / "a.msg", dir_ / "dangling.msg",
                                             dir_ / "to-file.msg"};
  EXPECT_EQ(MatchingFiles(dir_ / "*.msg"), expected);
  EXPECT_TRUE(MatchingFiles(dir_ / "sub.msg").empty());
  EXPECT_TRUE(MatchingFiles(dir_ / "sub.msg/").empty());
}

// A FIFO would hold the import for ever waiting for a writer; sockets and
// devices hold no messages either. Links to them are passed over alike.
TEST_F(MatchingFilesTest, OnlyRegularFilesAreTaken) {
  dir_.Write("a.msg", "x");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.msg").c_str(), 0600), 0);
  dir_.Link("fifo.msg", "to-fifo.msg");
  dir_.Link("/dev/null", "device.msg");
  const UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir_ / "socket.msg";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(MatchingFiles(dir_ / "*.msg"), std::vector<std::string>{dir_ / "a.msg"});
  EXPECT_TRUE(MatchingFiles(dir_ / "fifo.msg").empty());
}

TEST_F(MatchingFilesTest, NothingForMissingDirectoryOrNoMatch) {
  dir_.Write("a.msg", "x");
  EXPECT_TRUE(MatchingFiles(dir_ / "*.none").empty());
  EXPECT_TRUE(MatchingFiles(dir_ / "missing/*").empty());
  EXPECT_TRUE(MatchingFiles(dir_ / "a.msg/*").empty());
  // Wildcards stand only in the last part.
  EXPECT_TRUE(MatchingFiles(dir_.str() + "/../*/a.msg").empty());
}

TEST_F(MatchingFilesTest, RelativeSelectionGivesFullPaths) {
  dir_.Write("a.msg", "x");
  dir_.MakeDir("sub");
  dir_.Write("sub/b.msg", "x");
  ScopedCurrentDir cd(dir_.path());
  EXPECT_EQ(MatchingFiles("*.msg"), std::vector<std::string>{dir_ / "a.msg"});
  EXPECT_EQ(MatchingFiles("sub/?.msg"), std::vector<std::string>{dir_ / "sub/b.msg"});
  EXPECT_EQ(MatchingFiles("sub/../a.msg"), std::vector<std::string>{dir_ / "a.msg"});
}

}  // namespace
}  // namespace tarnvel::testing
