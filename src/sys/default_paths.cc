/*
 * Works out the default socket and data paths from the user id and the passwd entry, and makes the
 * directories for them. MakeMissing walks a path part by part, makes each absent part with mode
 * 0700 and returns the lstat of the final directory. MakePrivateDir and MakeSocketDir judge that
 * status by different rules: owner-only access for data, and for a socket a root-owned shared
 * place is accepted when it has the sticky bit. IsPrivateDir applies the private rule without
 * making anything.
 */
#include "sys/default_paths.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tarnvel {
namespace {

// Makes each missing directory on the way to `dir`, and `dir` itself, with
// mode 0700; what exists is left as it is. Returns `dir`'s own lstat.
struct stat MakeMissing(std::filesystem::path dir) {
  if (!dir.has_filename()) dir = dir.parent_path();  // "x/" names x itself, not what x links to
  std::filesystem::path partial;
  for (const std::filesystem::path& part : dir) {
    partial /= part;
    struct stat existing {};
    // Anything already present, even a link or a plain file, is passed over here; only the final
    // lstat below judges dir itself.
    if (lstat(partial.c_str(), &existing) == 0) continue;
    // EEXIST covers another process making the same directory between the lstat and this mkdir.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      throw EUnsafeDirectory("cannot create the directory " + partial.string() + ": " +
                             std::strerror(errno));
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0)
    throw EUnsafeDirectory("cannot use the directory " + dir.string() + ": " +
                           std::strerror(errno));
  // lstat does not follow a link, so a link at dir is seen and refused rather than the place it
  // points to.
  if (S_ISLNK(st.st_mode)) throw EUnsafeDirectory(dir.string() + " is a symbolic link");
  if (!S_ISDIR(st.st_mode)) throw EUnsafeDirectory(dir.string() + " is not a directory");
  return st;
}

// Empty when the directory with this status may hold our data.
std::string PrivateDirProblem(const std::filesystem::path& dir, const struct stat& st) {
  if (st.st_uid != getuid())
    return dir.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  // 077 picks out the group and other permission bits; mode 0750, for example, leaves 050 and is
  // refused.
  if ((st.st_mode & 077) != 0)
    return dir.string() + " is open to other users (mode " + OctalMode(st.st_mode) +
           "); make it private with chmod 700 or choose another directory";
  return std::string();
}

}  // namespace

std::filesystem::path DefaultSocketPath() {
  const std::string uid = std::to_string(getuid());
  const std::filesystem::path runtime = "/run/user/" + uid;
  struct stat st {};
  if (stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      access(runtime.c_str(), W_OK | X_OK) == 0)
    return runtime / "quorbel" / "quorbeld.sock";
  return std::filesystem::path("/tmp/quorbel-" + uid) / "quorbeld.sock";
}

std::filesystem::path DefaultDataDir() {
  std::string home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // A non-positive sysconf result means no fixed limit is known, so a 16384-byte buffer is used
  // instead.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr)
    home = found->pw_dir;
  if (home.empty()) home = "/tmp/quorbel-home-" + std::to_string(getuid());
  return std::filesystem::path(home) / ".local" / "share" / "quorbel";
}

void MakePrivateDir(const std::filesystem::path& dir) {
  const std::string problem = PrivateDirProblem(dir, MakeMissing(dir));
  if (!problem.empty()) throw EUnsafeDirectory(problem);
}

void MakeSocketDir(const std::filesystem::path& dir) {
  const struct stat st = MakeMissing(dir);
  if (st.st_uid == getuid()) return;  // ours: its mode is our own choice
  if (st.st_uid != 0)
    throw EUnsafeDirectory("the socket directory " + dir.string() +
                           " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  // 022 tests the group and other write bits; a root-owned /tmp with mode 1777 passes because of
  // the sticky bit 01000, while 0777 is refused.
  if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)
    throw EUnsafeDirectory("others can write to the socket directory " + dir.string() +
                           " (mode " + OctalMode(st.st_mode) + ") and it has no sticky bit");
}

std::string OctalMode(unsigned mode) {
  char text[8];
  // Only the permission and special bits are kept, so a directory's st_mode of 040755 prints as
  // 0755.
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

bool IsPrivateDir(const std::filesystem::path& dir) {
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         PrivateDirProblem(dir, st).empty();
}

}  // namespace tarnvel
