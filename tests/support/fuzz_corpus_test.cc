// Feeds a fuzz corpus through its fuzz entry in the normal build, so the
// entry and its checks keep working between fuzz runs. Built once per
// target, with TARNVEL_FUZZ_CORPUS naming that target's corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tarnvel {
namespace {

TEST(FuzzEntry, RunsTheCorpus) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TARNVEL_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace tarnvel
