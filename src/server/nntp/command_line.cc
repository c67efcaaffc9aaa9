/*
 * Parses the parts of a news command line: the keyword and its blank-separated arguments, article
 * number ranges, Message-IDs, and date/time arguments in the six- or eight-digit date plus
 * six-digit time form. FormatNewsTime writes the reverse form in UTC. Every digit field goes
 * through Digits, which refuses empty, overlong or non-digit text, so no value can overflow.
 */
#include "server/nntp/command_line.h"

#include <ctime>


namespace tarnvel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// max_digits bounds the value: 16 digits stay below 10^16, well inside int64_t.
std::optional<int64_t> Digits(std::string_view text, size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// The arguments are views into `line`, so their pointer offset finds the original text, inner
// blanks kept. For "AUTHINFO PASS a b", RestFrom(1) is "a b".
std::string_view CommandLine::RestFrom(size_t index) const {
  if (index >= args.size()) return {};
  return line.substr(static_cast<size_t>(args[index].data() - line.data()));
}

std::optional<CommandLine> ParseCommandLine(std::string_view line) {
  CommandLine command;
  command.line = line;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    const size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    if (pos > start) command.args.push_back(line.substr(start, pos - start));
  }
  if (command.args.empty()) return std::nullopt;
  // Only ASCII letters are uppercased. The keyword is then dropped from args, so args[0] is the
  // first argument.
  command.keyword.assign(command.args.front());
  for (char& c : command.keyword)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  command.args.erase(command.args.begin());
  return command;
}

// Accepts "n", "n-" and "n-m". "-5" fails because the part before the dash is empty. "5-" becomes
// 5 to INT64_MAX. A range with from above to passes through unchanged.
std::optional<NumberRange> ParseArticleRange(std::string_view text) {
  constexpr size_t kMaxDigits = 16;
  const size_t dash = text.find('-');
  const std::optional<int64_t> from = Digits(text.substr(0, dash), kMaxDigits);
  if (!from) return std::nullopt;
  if (dash == std::string_view::npos) return NumberRange{*from, *from};
  const std::string_view rest = text.substr(dash + 1);
  if (rest.empty()) return NumberRange{*from, INT64_MAX};
  const std::optional<int64_t> to = Digits(rest, kMaxDigits);
  if (!to) return std::nullopt;
  return NumberRange{*from, *to};
}

// Three to 250 characters, angle brackets at both ends, and no blank, tab, CR, LF or NUL anywhere.
bool IsMessageId(std::string_view text) {
  if (text.size() < 3 || text.size() > 250 || text.front() != '<' || text.back() != '>')
    return false;
  for (const char c : text)
    if (IsBlank(c) || c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

std::optional<int64_t> ParseNewsTime(std::string_view date, std::string_view time, bool gmt,
                                     int64_t now) {
  if ((date.size() != 6 && date.size() != 8) || time.size() != 6) return std::nullopt;
  const std::optional<int64_t> day = Digits(date, 8);
  const std::optional<int64_t> clock = Digits(time, 6);
  if (!day || !clock) return std::nullopt;
  int64_t year = *day / 10000;
  // A two-digit year takes the current century. If that lands after the current year it moves back
  // 100, so the result is always within the last hundred years, ending with this one.
  if (date.size() == 6) {
    const time_t now_t = static_cast<time_t>(now);
    struct tm today {};
    gmtime_r(&now_t, &today);
    const int64_t this_year = today.tm_year + 1900;
    year += this_year - this_year % 100;
    if (year > this_year) year -= 100;
  }
  struct tm when {};
  when.tm_year = static_cast<int>(year - 1900);
  when.tm_mon = static_cast<int>(*day / 100 % 100) - 1;
  when.tm_mday = static_cast<int>(*day % 100);
  when.tm_hour = static_cast<int>(*clock / 10000);
  when.tm_min = static_cast<int>(*clock / 100 % 100);
  when.tm_sec = static_cast<int>(*clock % 100);
  // The bounds ignore the length of the month: day 31 of a 30-day month is passed on, and
  // timegm/mktime normalise it into the next month's first day. A seconds value of 60 is let
  // through.
  if (when.tm_mon < 0 || when.tm_mon > 11 || when.tm_mday < 1 || when.tm_mday > 31 ||
      when.tm_hour > 23 || when.tm_min > 59 || when.tm_sec > 60)
    return std::nullopt;
  // -1 lets mktime decide daylight saving for the local time given.
  when.tm_isdst = -1;
  const time_t seconds = gmt ? timegm(&when) : mktime(&when);
  // A result of -1 is treated as failure.
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

std::string FormatNewsTime(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm utc {};
  gmtime_r(&when, &utc);
  char text[32];
  // Fourteen digits, yyyymmddhhmmss, always in UTC.
  const size_t length = strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
  return std::string(text, length);
}

}  // namespace tarnvel
