#include "regex/pcre.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <climits>
#include <cstring>
#include <string>

namespace tarnvel {

namespace {

// Pairs the offsets hold: the whole match and capture groups 1 to 13.
constexpr uint32_t kOffsetPairs = 14;

// The JIT stack starts small and may grow to this size; a match that needs
// more runs again in the interpreter, which keeps its frames on the heap.
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 1024 * 1024;

struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

std::string LibraryText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) {
    return "error " + std::to_string(code);
  }
  return reinterpret_cast<const char*>(buffer);
}

// The classic option bits callers pass, mapped onto the library's own.
// 0x0040 asked for an error on a backslash before a letter without special
// meaning; the library does that always, so it needs no bit of its own.
constexpr uint32_t kClassicMask = 0x027F;

uint32_t LibraryOptions(uint32_t classic) {
  struct Bit {
    uint32_t classic;
    uint32_t library;
  };
  static constexpr Bit kBits[] = {
      {0x0001, PCRE2_CASELESS}, {0x0002, PCRE2_MULTILINE},     {0x0004, PCRE2_DOTALL},
      {0x0008, PCRE2_EXTENDED}, {0x0010, PCRE2_ANCHORED},      {0x0020, PCRE2_DOLLAR_ENDONLY},
      {0x0040, 0},              {0x0200, PCRE2_UNGREEDY},
  };
  uint32_t options = 0;
  for (const Bit& bit : kBits) {
    if (classic & bit.classic) options |= bit.library;
  }
  return options;
}

}  // namespace

struct TPCRE::Impl {
  // Object-wide, made by the first Study: the match context hands the JIT
  // stack to every JIT match. Declared first so they are freed last.
  std::unique_ptr<pcre2_jit_stack, JitStackFree> jit_stack;
  std::unique_ptr<pcre2_match_context, MatchContextFree> match_context;

  // One compiled pattern with its match data, made by Compile and freed
  // together by ReleasePattern.
  std::unique_ptr<pcre2_code, CodeFree> code;
  std::unique_ptr<pcre2_match_data, MatchDataFree> match_data;
  bool jitted = false;
};

TPCRE::TPCRE(bool AutoStudy_, uint32_t CompileOptions_)
    : AutoStudy(AutoStudy_), CompileOptions(CompileOptions_), impl_(std::make_unique<Impl>()) {}

TPCRE::~TPCRE() { ReleasePattern(); }

void TPCRE::ReleasePattern() {
  impl_->jitted = false;
  impl_->match_data.reset();
  impl_->code.reset();
}

bool TPCRE::IsCompiled() const { return impl_->code != nullptr; }

bool TPCRE::IsStudied() const { return impl_->jitted; }

void TPCRE::Compile(const char* Pattern) {
  ReleasePattern();
  if (CompileOptions & ~kClassicMask) {
    throw EPCRE("PCRE/compile: unknown option bit(s) set");
  }
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;  // received, never reported
  impl_->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern), PCRE2_ZERO_TERMINATED,
                                  LibraryOptions(CompileOptions), &error_code, &error_offset,
                                  nullptr));
  if (!impl_->code) throw EPCRE("PCRE/compile: " + LibraryText(error_code));

  impl_->match_data.reset(pcre2_match_data_create(kOffsetPairs, nullptr));
  if (!impl_->match_data) {
    ReleasePattern();
    throw EPCRE("PCRE/compile: " + LibraryText(PCRE2_ERROR_NOMEMORY));
  }
  start_offset_ = 0;
  exec_result_ = -1;
  if (AutoStudy) Study();
}

// Only a failure to get memory for the JIT stack is an error here; it leaves
// the pattern compiled and interpreted.
void TPCRE::Study() {
  if (!impl_->code) throw EPCRE("PCRE/study: .Study without .Compile");
  if (!impl_->match_context) {
    impl_->jit_stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (impl_->jit_stack) impl_->match_context.reset(pcre2_match_context_create(nullptr));
    if (!impl_->match_context) {
      impl_->jit_stack.reset();
      throw EPCRE("PCRE/study: " + LibraryText(PCRE2_ERROR_NOMEMORY));
    }
    pcre2_jit_stack_assign(impl_->match_context.get(), nullptr, impl_->jit_stack.get());
  }
  // A library built without JIT, or a pattern the JIT compiler cannot take,
  // leaves the pattern to the interpreter; that is slower, not wrong.
  impl_->jitted = pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE) == 0;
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
  if (!impl_->code) throw EPCRE("PCRE/exec: .Exec without .Compile");
  // Offsets are 32-bit, so a subject is looked at up to 2 GiB - 1 bytes.
  if (Length > static_cast<size_t>(INT32_MAX)) Length = INT32_MAX;
  subject_ = Subject;
  subject_length_ = static_cast<int32_t>(Length);
  if (StartOffset_ >= 0) start_offset_ = StartOffset_;

  const auto subject = reinterpret_cast<PCRE2_SPTR>(Subject);
  const auto start = static_cast<PCRE2_SIZE>(start_offset_);
  pcre2_code* code = impl_->code.get();
  pcre2_match_data* match_data = impl_->match_data.get();
  int rc;
  if (impl_->jitted) {
    rc = pcre2_jit_match(code, subject, Length, start, 0, match_data, impl_->match_context.get());
    // Too deep for the JIT stack: the interpreter gives the same answer.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code, subject, Length, start, PCRE2_NO_JIT, match_data, nullptr);
    }
  } else {
    rc = pcre2_match(code, subject, Length, start, PCRE2_NO_JIT, match_data, nullptr);
  }
  exec_result_ = rc;
  if (rc < 0) return false;

  // Code 0: more groups matched than the offsets hold; still a match.
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data);
  for (uint32_t i = 0; i < 2 * kOffsetPairs; ++i) {
    offsets_[i] = ovector[i] == PCRE2_UNSET ? -1 : static_cast<int32_t>(ovector[i]);
  }
  start_offset_ = offsets_[1];
  return true;
}

bool TPCRE::Match(const char* Pattern, const char* Subject) {
  Compile(Pattern);
  return Exec(Subject, -1);
}

}  // namespace tarnvel
