// The ways the text reader can get the same bytes: from a file, one byte at
// a time, through a pipe, compressed by each of the five compressors, and
// as a compressed news batch behind its "#! ...unbatch" line. Every reading
// must give the same lines and messages.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgfile/input_bytes.h"
#include "support/temp_dir.h"

namespace tarnvel::testing {

struct Reading {
  std::string name;
  // The bytes as an input of that kind; files go into `dir`.
  std::unique_ptr<InputBytes> (*open)(const TempDir& dir, std::string_view bytes);
};

const std::vector<Reading>& AllReadings();

}  // namespace tarnvel::testing
