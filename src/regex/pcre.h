// TPCRE: one compiled regular expression at a time, answering whether a
// text matches, with the classic interface (option bits, study, offsets).
// EPCRE is its error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/error.h"
#include "regex/compiled_regex.h"

namespace tarnvel {

class EPCRE : public Exception {
 public:
  explicit EPCRE(std::string message) : Exception("EPCRE", std::move(message)) {}
};

// Classic compile option bits, as callers pass them in CompileOptions.
inline constexpr uint32_t PCRE_CASELESS = 0x0001;
inline constexpr uint32_t PCRE_DOTALL = 0x0004;

class TPCRE {
 public:
  TPCRE(bool AutoStudy, uint32_t CompileOptions);
  TPCRE(const TPCRE&) = delete;
  TPCRE& operator=(const TPCRE&) = delete;

  // Replaces the compiled pattern; raises EPCRE "PCRE/compile: <text>".
  void Compile(const char* Pattern);
  // JIT-compiles the pattern; raises EPCRE "PCRE/study: ...".
  void Study();
  // Matches Subject (up to its first NUL byte) from StartOffset; a negative
  // StartOffset continues from the stored one.
  bool Exec(const char* Subject, int32_t StartOffset);
  // As Exec for a subject of `length` bytes that holds no NUL byte and need
  // not be NUL-terminated; lets callers match slices without copying them.
  bool Exec(const char* Subject, size_t length, int32_t StartOffset);
  // Compile(Pattern), then Exec(Subject, -1).
  bool Match(const char* Pattern, const char* Subject);
  void ReleasePattern();

  bool IsCompiled() const;
  bool IsStudied() const;  // true when a JIT-compiled form is in use
  int32_t ExecResult() const { return exec_result_; }
  int32_t StartOffset() const { return start_offset_; }
  // Start and end of the whole match (entries 0 and 1 of the offsets).
  int32_t Offset(int index) const { return offsets_[index]; }

  bool AutoStudy;
  uint32_t CompileOptions;

 private:
  bool ExecBytes(const char* Subject, size_t Length, int32_t StartOffset);

  std::optional<CompiledRegex> pattern_;
  RegexMatchData match_data_;
  int32_t exec_result_ = -1;
  int32_t offsets_[42] = {};
  const char* subject_ = nullptr;
  int32_t subject_length_ = 0;
  int32_t start_offset_ = 0;
};

}  // namespace tarnvel
