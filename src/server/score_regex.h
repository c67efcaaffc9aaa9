// The regular expressions of score conditions over PCRE2: compiled once
// when the rules are read, searched many times while articles are scored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// PCRE2's handle types (8-bit code units), declared here so that only the
// implementation includes pcre2.h.
struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace tarnvel {

// Scratch space for ScoreRegex::Search. Searching writes into it, so each
// thread that scores needs its own.
class ScoreMatchData {
 public:
  ScoreMatchData();  // raises std::bad_alloc when PCRE2 has no memory
  pcre2_real_match_data_8* get() const { return data_.get(); }

 private:
  struct Free {
    void operator()(pcre2_real_match_data_8* data) const;
  };
  std::unique_ptr<pcre2_real_match_data_8, Free> data_;
};

// One compiled pattern: caseless (ASCII letters only), never UTF, searched
// anywhere in the subject. JIT-compiled when the platform allows it.
class ScoreRegex {
 public:
  // The compiled pattern, or nothing with `error` set to PCRE2's message and
  // the offset in the pattern where compiling stopped.
  static std::optional<ScoreRegex> Compile(std::string_view pattern, std::string& error);

  // True when the pattern matches somewhere in `text`. A match that PCRE2
  // gives up on (match or depth limit) counts as no match.
  bool Search(std::string_view text, const ScoreMatchData& scratch) const;

 private:
  struct Free {
    void operator()(pcre2_real_code_8* code) const;
  };
  explicit ScoreRegex(pcre2_real_code_8* code) : code_(code) {}
  std::unique_ptr<pcre2_real_code_8, Free> code_;
};

}  // namespace tarnvel
