/*
 * Wraps PCRE2's 8-bit interface. Compile maps RegexOption bits to library flags and uses a compile
 * context only for kRegexAnyCrLf. Each RegexMatchData owns the offset vector and a match context
 * carrying its own JIT stack. Match runs the JIT search first when one was compiled, and falls
 * back to the interpreter when that search runs out of stack.
 */
#include "regex/compiled_regex.h"

// Must come before pcre2.h so that the names there without a width suffix refer to the 8-bit
// library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <new>

namespace tarnvel {
namespace {

// The JIT stack starts small and may grow to this size; a search that needs
// more runs again in the interpreter, which keeps its frames on the heap.
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 1024 * 1024;

// Bits without an entry here, such as kRegexAnyCrLf, are left out: kRegexCaseless | kRegexUngreedy
// (0x41) gives PCRE2_CASELESS | PCRE2_UNGREEDY.
uint32_t LibraryOptions(uint32_t options) {
  struct Bit {
    uint32_t ours;
    uint32_t library;
  };
  static constexpr Bit kBits[] = {
      {kRegexCaseless, PCRE2_CASELESS},         {kRegexMultiline, PCRE2_MULTILINE},
      {kRegexDotAll, PCRE2_DOTALL},             {kRegexExtended, PCRE2_EXTENDED},
      {kRegexAnchored, PCRE2_ANCHORED},         {kRegexDollarEndOnly, PCRE2_DOLLAR_ENDONLY},
      {kRegexUngreedy, PCRE2_UNGREEDY},         {kRegexNeverUtf, PCRE2_NEVER_UTF},
  };
  uint32_t library = 0;
  for (const Bit& bit : kBits) {
    if (options & bit.ours) library |= bit.library;
  }
  return library;
}

// PCRE2 before 10.43 refuses a null pointer even for zero length, and an
// empty string_view may carry one.
PCRE2_SPTR Bytes(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
}

}  // namespace

void RegexMatchData::Free::operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
void RegexMatchData::Free::operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
void RegexMatchData::Free::operator()(pcre2_match_context* context) const {
  pcre2_match_context_free(context);
}

RegexMatchData::RegexMatchData(uint32_t pairs)
    : pairs_(pairs < 1 ? 1 : pairs),
      jit_stack_(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)),
      context_(pcre2_match_context_create(nullptr)),
      data_(pcre2_match_data_create(pairs_, nullptr)) {
  // A failed create throws, and the members already made free themselves.
  if (!jit_stack_ || !context_ || !data_) throw std::bad_alloc();
  // JIT searches given this context run on this stack instead of the library's default one.
  pcre2_jit_stack_assign(context_.get(), nullptr, jit_stack_.get());
}

size_t RegexMatchData::Offset(uint32_t index) const {
  // With pairs_ 2, indexes 0 to 3 are valid, and 4 gives SIZE_MAX.
  if (index >= 2 * pairs_) return SIZE_MAX;
  const PCRE2_SIZE value = pcre2_get_ovector_pointer(data_.get())[index];
  return value == PCRE2_UNSET ? SIZE_MAX : value;
}

void CompiledRegex::Free::operator()(pcre2_code* code) const { pcre2_code_free(code); }

std::optional<CompiledRegex> CompiledRegex::Compile(std::string_view pattern, uint32_t options,
                                                    Error& error) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  // Stays null unless kRegexAnyCrLf asks for another newline convention; a null context gives
  // PCRE2's defaults.
  std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)> context(
      nullptr, pcre2_compile_context_free);
  if (options & kRegexAnyCrLf) {
    context.reset(pcre2_compile_context_create(nullptr));
    if (!context) throw std::bad_alloc();
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  }
  pcre2_code* compiled = pcre2_compile(Bytes(pattern), pattern.size(), LibraryOptions(options),
                                       &code, &offset, context.get());
  if (compiled == nullptr) {
    error = Error{code, ErrorText(code), offset};
    return std::nullopt;
  }
  return CompiledRegex(compiled);
}

bool CompiledRegex::JitCompile() {
  // A failed attempt leaves jitted_ false, so a later call tries again.
  if (!jitted_) jitted_ = pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
  return jitted_;
}

int CompiledRegex::Match(std::string_view subject, size_t start, RegexMatchData& data) const {
  if (jitted_) {
    const int rc = pcre2_jit_match(code_.get(), Bytes(subject), subject.size(), start, 0,
                                   data.data_.get(), data.context_.get());
    // Only running out of JIT stack is retried; a match, a no-match or any other error is returned
    // as it is.
    if (rc != PCRE2_ERROR_JIT_STACKLIMIT) return rc;
  }
  // PCRE2_NO_JIT forces the interpreter, and the null context applies the default limits.
  return pcre2_match(code_.get(), Bytes(subject), subject.size(), start, PCRE2_NO_JIT,
                     data.data_.get(), nullptr);
}

std::string CompiledRegex::ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result means an unknown code or a message too long for the buffer, and the number
  // is given instead.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace tarnvel
