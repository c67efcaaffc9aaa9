// A private directory of input files for the import tests, removed with
// everything in it at the end, and a guard that works in another current
// directory for a while.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tarnvel::testing {

class ImportTestDir {
 public:
  ImportTestDir() {
    std::string pattern = ::testing::TempDir() + "tarnvel-import-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    // Resolved, so it reads as the current directory does after a chdir.
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~ImportTestDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ImportTestDir(const ImportTestDir&) = delete;
  ImportTestDir& operator=(const ImportTestDir&) = delete;

  const std::string& path() const { return path_; }
  // The full path of `name` inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(*this / name, std::ios::binary) << bytes;
  }
  void MakeDir(const std::string& name) const { std::filesystem::create_directory(*this / name); }
  void Link(const std::string& target, const std::string& name) const {
    std::filesystem::create_symlink(target, *this / name);
  }

 private:
  std::string path_;
};

class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace tarnvel::testing
