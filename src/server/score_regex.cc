#include "server/score_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <new>

namespace tarnvel {
namespace {

// PCRE2 before 10.43 refuses a null pointer even for zero length, and an
// empty string_view may carry one.
PCRE2_SPTR Bytes(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
}

}  // namespace

void ScoreMatchData::Free::operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }

// One pair of offsets is enough: only whether there is a match counts, and
// PCRE2 reports a match even when the captures do not fit.
ScoreMatchData::ScoreMatchData() : data_(pcre2_match_data_create(1, nullptr)) {
  if (!data_) throw std::bad_alloc();
}

void ScoreRegex::Free::operator()(pcre2_code* code) const { pcre2_code_free(code); }

std::optional<ScoreRegex> ScoreRegex::Compile(std::string_view pattern, std::string& error) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code =
      pcre2_compile(Bytes(pattern), pattern.size(),
                    PCRE2_CASELESS | PCRE2_NEVER_UTF, &error_code, &error_offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(error_code, message, sizeof message) < 0) {
      error = "error " + std::to_string(error_code);
    } else {
      error = reinterpret_cast<const char*>(message);
    }
    error += " at offset " + std::to_string(error_offset);
    return std::nullopt;
  }
  ScoreRegex regex(code);
  // Without JIT the interpreter runs the same pattern, only slower.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return regex;
}

bool ScoreRegex::Search(std::string_view text, const ScoreMatchData& scratch) const {
  const int rc = pcre2_match(code_.get(), Bytes(text), text.size(), 0, 0, scratch.get(), nullptr);
  return rc >= 0;
}

}  // namespace tarnvel
