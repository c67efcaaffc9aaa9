// The warnings of the import, for standard error: what the summary lines on
// standard output do not tell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvel {

std::string NoMatchWarning(std::string_view selection);
std::string NothingReadableWarning(std::string_view name);

// What one input's messages say about the file: how many were recognized
// but have no empty line after their header, and so were neither imported
// nor shown; and whether those held a lone LF in a file read with CR line
// ends, the sign of mixed line ends.
class InputTally {
 public:
  // `lf_only`: the reader's line-end decision for the input.
  void Note(std::string_view message, bool lf_only);
  // The warning for the input, when one of its messages lacked the line.
  std::optional<std::string> Warning(std::string_view name) const;

 private:
  int32_t recognized_ = 0;
  int32_t without_header_end_ = 0;
  bool mixed_line_ends_ = false;
};

}  // namespace tarnvel
