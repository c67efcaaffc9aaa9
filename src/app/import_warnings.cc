/*
 * Builds the import's warning texts: one for a selection that matches no file, and one for an
 * input with nothing readable in it. InputTally is fed by Note once per recognized message of one
 * input. Warning then turns the counts into a single line, or into none when every message had its
 * header end.
 */
#include "app/import_warnings.h"

namespace tarnvel {
namespace {

// An LF that no CR comes before.
bool HasLoneLf(std::string_view text) {
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    // An LF at the very start, or after any character but CR, counts as lone; for example
    // "a\r\nb\n" gives true at the last LF.
    if (at == 0 || text[at - 1] != '\r') return true;
  }
  return false;
}

}  // namespace

std::string NoMatchWarning(std::string_view selection) {
  return "no file matches \"" + std::string(selection) + "\"";
}

std::string NothingReadableWarning(std::string_view name) {
  return std::string(name) +
         ": no rnews batch, mailbox or message found, passed over (-x imports it as plain text)";
}

void InputTally::Note(std::string_view message, bool lf_only) {
  ++recognized_;
  // Only messages without "\r\n\r\n" are counted as lacking the line and looked at further; one
  // whose blank line is LF-only counts as lacking it.
  if (message.find("\r\n\r\n") != std::string_view::npos) return;
  ++without_header_end_;
  // The lone-LF test runs only when the reader chose CR line ends, since with lf_only set a bare
  // LF is the expected line end.
  if (!lf_only && HasLoneLf(message)) mixed_line_ends_ = true;
}

std::optional<std::string> InputTally::Warning(std::string_view name) const {
  if (without_header_end_ == 0) return std::nullopt;
  std::string text = std::string(name) + ": " + std::to_string(without_header_end_) + " of " +
                     std::to_string(recognized_) +
                     " messages have no empty line after the header and were left out";
  if (mixed_line_ends_) {
    text += "; the line ends are mixed: the first one is a CR, so lines that end in LF alone "
            "were not split";
  }
  return text;
}

}  // namespace tarnvel
