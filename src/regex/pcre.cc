#include "regex/pcre.h"

#include <climits>
#include <cstring>
#include <string>

namespace tarnvel {

namespace {

// Pairs the offsets hold: the whole match and capture groups 1 to 13.
constexpr uint32_t kOffsetPairs = 14;

// The classic option bits callers pass, mapped onto the matcher's own.
// 0x0040 asked for an error on a backslash before a letter without special
// meaning; the library does that always, so it needs no bit of its own.
constexpr uint32_t kClassicMask = 0x027F;

uint32_t MatcherOptions(uint32_t classic) {
  struct Bit {
    uint32_t classic;
    uint32_t ours;
  };
  static constexpr Bit kBits[] = {
      {0x0001, kRegexCaseless}, {0x0002, kRegexMultiline},     {0x0004, kRegexDotAll},
      {0x0008, kRegexExtended}, {0x0010, kRegexAnchored},      {0x0020, kRegexDollarEndOnly},
      {0x0040, 0},              {0x0200, kRegexUngreedy},
  };
  uint32_t options = 0;
  for (const Bit& bit : kBits) {
    if (classic & bit.classic) options |= bit.ours;
  }
  return options;
}

}  // namespace

TPCRE::TPCRE(bool AutoStudy_, uint32_t CompileOptions_)
    : AutoStudy(AutoStudy_), CompileOptions(CompileOptions_), match_data_(kOffsetPairs) {}

void TPCRE::ReleasePattern() { pattern_.reset(); }

bool TPCRE::IsCompiled() const { return pattern_.has_value(); }

bool TPCRE::IsStudied() const { return pattern_ && pattern_->IsJitCompiled(); }

void TPCRE::Compile(const char* Pattern) {
  ReleasePattern();
  if (CompileOptions & ~kClassicMask) {
    throw EPCRE("PCRE/compile: unknown option bit(s) set");
  }
  CompiledRegex::Error error;
  pattern_ = CompiledRegex::Compile(Pattern, MatcherOptions(CompileOptions), error);
  if (!pattern_) throw EPCRE("PCRE/compile: " + error.text);
  start_offset_ = 0;
  exec_result_ = -1;
  if (AutoStudy) Study();
}

// A library built without JIT, or a pattern the JIT compiler cannot take,
// leaves the pattern to the interpreter; that is slower, not wrong, so only
// studying without a pattern is an error.
void TPCRE::Study() {
  if (!pattern_) throw EPCRE("PCRE/study: .Study without .Compile");
  pattern_->JitCompile();
}

bool TPCRE::Exec(const char* Subject, int32_t StartOffset_) {
  if (!Subject) throw EPCRE("PCRE/exec: .Exec without Subject");
  return ExecBytes(Subject, std::strlen(Subject), StartOffset_);
}

bool TPCRE::Exec(const char* Subject, size_t length, int32_t StartOffset_) {
  if (!Subject) throw EPCRE("PCRE/exec: .Exec without Subject");
  return ExecBytes(Subject, length, StartOffset_);
}

bool TPCRE::ExecBytes(const char* Subject, size_t Length, int32_t StartOffset_) {
  if (!pattern_) throw EPCRE("PCRE/exec: .Exec without .Compile");
  // Offsets are 32-bit, so a subject is looked at up to 2 GiB - 1 bytes.
  if (Length > static_cast<size_t>(INT32_MAX)) Length = INT32_MAX;
  subject_ = Subject;
  subject_length_ = static_cast<int32_t>(Length);
  if (StartOffset_ >= 0) start_offset_ = StartOffset_;

  const int rc = pattern_->Match(std::string_view(Subject, Length),
                                 static_cast<size_t>(start_offset_), match_data_);
  exec_result_ = rc;
  if (rc < 0) return false;

  // Code 0: more groups matched than the offsets hold; still a match.
  for (uint32_t i = 0; i < 2 * kOffsetPairs; ++i) {
    const size_t offset = match_data_.Offset(i);
    offsets_[i] = offset == SIZE_MAX ? -1 : static_cast<int32_t>(offset);
  }
  start_offset_ = offsets_[1];
  return true;
}

bool TPCRE::Match(const char* Pattern, const char* Subject) {
  Compile(Pattern);
  return Exec(Subject, -1);
}

}  // namespace tarnvel
