#include "sys/default_paths.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

namespace tarnvel {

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
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr)
    home = found->pw_dir;
  if (home.empty()) home = "/tmp/quorbel-home-" + std::to_string(getuid());
  return std::filesystem::path(home) / ".local" / "share" / "quorbel";
}

bool MakePrivateDir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // Not a symlink and not someone else's: under /tmp another user could
  // have made the directory first to catch our socket.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return false;
  if ((st.st_mode & 077) != 0) chmod(dir.c_str(), 0700);
  return true;
}

}  // namespace tarnvel
