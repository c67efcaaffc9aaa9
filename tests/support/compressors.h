// The Debian compressors the tests make their compressed fixtures with.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace tarnvel::testing {

struct Compressor {
  const char* name;
  const char* command;  // reads standard input, writes standard output
};

inline constexpr Compressor kCompressors[] = {
    {"gzip", "gzip -c"},   {"bzip2", "bzip2 -c"},          {"xz", "xz -c"},
    {"zstd", "zstd -q -c"}, {"compress", "compress -c -f"},
};

inline const Compressor& CompressorNamed(std::string_view name) {
  for (const Compressor& compressor : kCompressors) {
    if (compressor.name == name) return compressor;
  }
  ADD_FAILURE() << "no compressor " << name;
  return kCompressors[0];
}

// `bytes` as `compressor` writes them, made through two files in `dir`.
inline std::string Compressed(const TempDir& dir, std::string_view bytes, const Compressor& compressor) {
  const std::string in = dir.Write(".compress-in", bytes);
  const std::string out = dir / ".compress-out";
  const std::string command = std::string(compressor.command) + " < '" + in + "' > '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace tarnvel::testing
