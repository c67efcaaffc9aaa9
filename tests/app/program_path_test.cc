/*
 * Checks that ProgramPath splits an executable path into its directory, which keeps the trailing
 * slash, and its file name. The help file replaces only the file name's last extension with
 * ".dat", or appends ".dat" when there is none. The ini file sits in the same directory.
 */
#include "app/program_path.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

struct PathCase {
  const char* path;
  const char* directory;
  const char* file_name;
  const char* help_file;
};

// The dot in "t.v1" is ignored because it belongs to the directory, and "a.b.c" shows that only
// the last dot counts.
constexpr PathCase kCases[] = {
    {"/usr/lib/tarnvel/tarnvel", "/usr/lib/tarnvel/", "tarnvel", "/usr/lib/tarnvel/tarnvel.dat"},
    {"/opt/t.v1/tarnvel.bin", "/opt/t.v1/", "tarnvel.bin", "/opt/t.v1/tarnvel.dat"},
    {"/opt/t.v1/tarnvel", "/opt/t.v1/", "tarnvel", "/opt/t.v1/tarnvel.dat"},
    {"/x/a.b.c", "/x/", "a.b.c", "/x/a.b.dat"},
};

TEST(ProgramPath, Parts) {
  for (const PathCase& c : kCases) {
    ProgramPath program{c.path};
    EXPECT_EQ(program.Directory(), c.directory) << c.path;
    EXPECT_EQ(program.FileName(), c.file_name) << c.path;
    EXPECT_EQ(program.HelpFilePath(), c.help_file) << c.path;
    EXPECT_EQ(program.IniFilePath(), std::string(c.directory) + "quorbel.ini") << c.path;
  }
}

}  // namespace
}  // namespace tarnvel
