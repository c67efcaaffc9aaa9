// One compiled PCRE2 pattern (8-bit code units), made once and searched many
// times, and the scratch space a search writes into. TPCRE and the score
// file's conditions are both built on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// PCRE2's handle types, declared here so that only the implementation
// includes pcre2.h.
struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

namespace tarnvel {

// Compile options, as bits.
enum RegexOption : uint32_t {
  kRegexCaseless = 0x01,        // ASCII letters match either case
  kRegexMultiline = 0x02,       // "^" and "$" also at line ends inside the subject
  kRegexDotAll = 0x04,          // "." matches line ends too
  kRegexExtended = 0x08,        // blanks and # comments in the pattern are ignored
  kRegexAnchored = 0x10,        // a match must start at the start offset
  kRegexDollarEndOnly = 0x20,   // "$" only at the very end
  kRegexUngreedy = 0x40,        // quantifiers take as little as they can
  kRegexNeverUtf = 0x80,        // "(*UTF)" in the pattern is refused: bytes stay bytes
  kRegexAnyCrLf = 0x100,        // CR, LF and CR LF all end a line (for "^", "$" and ".")
};

// What a search writes: the offsets of the match and its groups, and the
// stack of JIT-compiled searches. Each thread that searches needs its own.
class RegexMatchData {
 public:
  // Room for the whole match and `pairs` - 1 capture groups. Raises
  // std::bad_alloc when PCRE2 has no memory.
  explicit RegexMatchData(uint32_t pairs = 1);

  uint32_t Pairs() const { return pairs_; }
  // Offset `index` of the last match (2i: start of pair i, 2i+1: its end);
  // SIZE_MAX for a group that did not take part.
  size_t Offset(uint32_t index) const;

 private:
  friend class CompiledRegex;
  struct Free {
    void operator()(pcre2_real_match_data_8* data) const;
    void operator()(pcre2_real_jit_stack_8* stack) const;
    void operator()(pcre2_real_match_context_8* context) const;
  };
  uint32_t pairs_;
  // The context hands the stack to every JIT search: freed before it.
  std::unique_ptr<pcre2_real_jit_stack_8, Free> jit_stack_;
  std::unique_ptr<pcre2_real_match_context_8, Free> context_;
  std::unique_ptr<pcre2_real_match_data_8, Free> data_;
};

class CompiledRegex {
 public:
  // Why a pattern did not compile: PCRE2's code and text, and where.
  struct Error {
    int code = 0;
    std::string text;
    size_t offset = 0;
  };

  // Compiles `pattern` with the RegexOption bits `options`; nothing, with
  // `error` filled, when the library refuses it.
  static std::optional<CompiledRegex> Compile(std::string_view pattern, uint32_t options,
                                              Error& error);

  // Adds the JIT-compiled form; false when the platform or the pattern
  // does not allow it, and searches then run in the interpreter (slower,
  // not wrong).
  bool JitCompile();
  bool IsJitCompiled() const { return jitted_; }

  // Searches `subject` from `start`: PCRE2's result, a count of pairs set
  // (0 when there were more groups than pairs) for a match, PCRE2_ERROR_NOMATCH
  // for none, another negative code when the library gave up (match or depth
  // limit). A search too deep for the JIT stack runs again in the interpreter.
  int Match(std::string_view subject, size_t start, RegexMatchData& data) const;

  // True when the pattern matches somewhere in `subject`; a search the
  // library gives up on counts as no match.
  bool Search(std::string_view subject, RegexMatchData& data) const {
    return Match(subject, 0, data) >= 0;
  }

  // PCRE2's text for one of its codes.
  static std::string ErrorText(int code);

 private:
  struct Free {
    void operator()(pcre2_real_code_8* code) const;
  };
  explicit CompiledRegex(pcre2_real_code_8* code) : code_(code) {}

  std::unique_ptr<pcre2_real_code_8, Free> code_;
  bool jitted_ = false;
};

}  // namespace tarnvel
