// The header made for a plain text file read as the body of one message.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvel {

// The placeholders of a made header, under the reserved domain invalid.
inline constexpr std::string_view kPlainTextHostLabel = "tarnvel";
inline constexpr std::string_view kPlainTextMailbox = "import@tarnvel.invalid";

// The times and the random number one made header is built from.
struct TPlainTextStamp {
  std::time_t Modified = 0;  // the file's last change (Date line, in UTC)
  std::tm LocalNow{};        // the current local time (Message-ID)
  int32_t Random = 0;        // 0 to 2147483646 (Message-ID)
};

// The stamp made now for an input last modified at `Modified`, or at the
// current time when that is not known (standard input from a pipe); the
// random number is drawn from a generator seeded with the current UTC time
// of day in milliseconds.
TPlainTextStamp StampNow(std::optional<std::time_t> Modified);

// One draw from 0 to 2147483646 of a generator seeded with Seed.
int32_t PlainTextRandom(uint32_t Seed);

// The five header lines and the empty line that ends the header, each
// closed by CR LF:
//   Message-ID: <yyyymmddhhnnss.Serial@tarnvel.rRandom.invalid>
//   Subject: [FILE] name (directory/)
//   From: "name" <import@tarnvel.invalid>
//   Date: Sun, 02 Jan 2000 13:04:06 GMT   (seconds rounded down to even)
//   Newsgroups: invalid
// FileName is split at its last "/": the directory part keeps it. Control
// characters of the name become "?", so a name cannot add header lines.
std::string MakePlainTextHeader(std::string_view FileName, int32_t Serial,
                                const TPlainTextStamp& Stamp);

// The process-wide count of made headers: raised by one, the new value.
int32_t NextPlainTextSerial();
// Its current value, 0 before the first header.
int32_t CurrentPlainTextSerial();

}  // namespace tarnvel
