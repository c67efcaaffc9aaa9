// Reading one NNTP command line: the keyword and its arguments, and the
// argument forms the commands share (article ranges, Message-IDs, the date
// and time of NEWGROUPS and NEWNEWS).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// A command line may be this long, its CR LF included.
constexpr size_t kMaxCommandLine = 512;

struct CommandLine {
  std::string keyword;                 // upper-cased (ASCII)
  std::vector<std::string_view> args;  // views into the line
  std::string_view line;               // the whole line, without its line end

  // The line from argument `index` on, as written (AUTHINFO PASS takes a
  // password that may hold blanks); empty past the last argument.
  std::string_view RestFrom(size_t index) const;
};

// Splits a line (without its line end) at runs of blanks and tabs. Nothing
// for a line that holds no word.
std::optional<CommandLine> ParseCommandLine(std::string_view line);

// An article range: "n", "n-" (to the end) or "n-m"; numbers of up to 16
// digits. The end may lie below the start (an empty range).
struct NumberRange {
  int64_t from = 0;
  int64_t to = 0;
};
std::optional<NumberRange> ParseArticleRange(std::string_view text);

// "<...>" with something between, no blanks, at most 250 bytes.
bool IsMessageId(std::string_view text);

// The time NEWGROUPS and NEWNEWS ask from: "yymmdd" or "yyyymmdd", "hhmmss",
// and "GMT" for universal time (else the server's local time). A two-digit
// year is in the century of `now` unless that lies in the future, then in
// the one before. Seconds since the epoch; nothing for a malformed date.
std::optional<int64_t> ParseNewsTime(std::string_view date, std::string_view time, bool gmt,
                                     int64_t now);

// "yyyymmddhhmmss" in universal time, as DATE answers.
std::string FormatNewsTime(int64_t seconds);

}  // namespace tarnvel
