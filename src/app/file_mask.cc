#include "app/file_mask.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/glob.h"

namespace tarnvel {
namespace {

// One open directory listing, closed when it goes out of scope.
class DirectoryListing {
 public:
  explicit DirectoryListing(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~DirectoryListing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  // The next entry's name; nullptr after the last one, or when the
  // directory could not be opened or read.
  const char* NextName() {
    if (dir_ == nullptr) return nullptr;
    const dirent* entry = ::readdir(dir_);
    return entry != nullptr ? entry->d_name : nullptr;
  }

 private:
  DIR* dir_;
};

// Only regular files hold messages: directories, FIFOs (which would wait
// for a writer for ever), sockets and devices are passed over. Links are
// followed. An entry that cannot be examined (a dangling link) is taken,
// and reading it reports the failure.
bool IsPassedOver(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

bool MaskMatches(std::string_view mask, std::string_view name) {
  return GlobMatch(mask, name, GlobSyntax::kStarQuestion);
}

std::string FullPath(const std::string& selection) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(selection, error);
  // Without a readable current directory a relative selection names nothing.
  if (error) return {};
  return full.lexically_normal().string();
}

std::vector<std::string> MatchingFiles(const std::string& selection) {
  const std::string full = FullPath(selection);
  const size_t slash = full.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string base = full.substr(0, slash + 1);
  const std::string_view mask = std::string_view(full).substr(slash + 1);

  std::vector<std::string> names;
  DirectoryListing listing(base);
  while (const char* name = listing.NextName()) {
    const std::string_view entry(name);
    // "." and ".." are directories; skipping them spares two look-ups.
    if (entry == "." || entry == "..") continue;
    if (!MaskMatches(mask, entry)) continue;
    if (IsPassedOver(base + name)) continue;
    names.emplace_back(entry);
  }
  std::sort(names.begin(), names.end());

  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(base + name);
  return paths;
}

}  // namespace tarnvel
