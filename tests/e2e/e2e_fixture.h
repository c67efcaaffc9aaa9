// End-to-end tests: a copy of tarnvel in a program directory of its own,
// with the help file, quorbel.ini and a registration that points at a
// private quorbeld.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "support/server_fixture.h"

namespace tarnvel::testing {

class E2eTest : public ::testing::Test {
 protected:
  E2eTest() {
    tarnvel_ = program_dir_.CopyProgram(TARNVEL_PATH);
    std::filesystem::copy_file(std::filesystem::path(TARNVEL_DATA_DIR) / "tarnvel.dat",
                               program_dir_.path() / "tarnvel.dat");
  }

  // Starts a private server (with `server_args` added) and registers it.
  ServerProcess& StartServer(std::vector<std::string> server_args = {}) {
    server_ = std::make_unique<ServerProcess>(std::move(server_args));
    program_dir_.Register(server_->socket_path());
    return *server_;
  }

  ProgramResult Tarnvel(const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) {
    return RunProgram(tarnvel_, args, cwd);
  }

  std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = files_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string Samples(const std::string& name) { return std::string(TARNVEL_SAMPLES_DIR) + "/" + name; }

  ProgramDir program_dir_;
  TempDir files_;
  std::filesystem::path tarnvel_;
  std::unique_ptr<ServerProcess> server_;
};

}  // namespace tarnvel::testing
