/*
 * Builds the header put in front of a plain text file read as one message. StampNow gathers the
 * file time, the local time and a time-seeded random number, and NextPlainTextSerial gives a
 * process-wide count. MakePlainTextHeader turns these and the file name into the header text, so
 * that text depends only on its arguments.
 */
#include "msgfile/plain_text_header.h"

#include <cstdio>
#include <random>

#include "base/ascii.h"

namespace tarnvel {

namespace {

// Shared by every header made in the process; it is raised before use, so the first header gets 1.
int32_t plain_text_serial = 0;

// value in decimal with at least `digits` digits, as "%.2d" and "%.4d" give.
std::string Padded(int value, int digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*d", digits, value);
  return buffer;
}

}  // namespace

int32_t NextPlainTextSerial() { return ++plain_text_serial; }

int32_t CurrentPlainTextSerial() { return plain_text_serial; }

int32_t PlainTextRandom(uint32_t Seed) {
  // A given seed gives the same draw each time, so two headers stamped in the same millisecond
  // share Random and differ only in their serial.
  std::mt19937 generator(Seed);
  std::uniform_int_distribution<int32_t> range(0, 2147483646);
  return range(generator);
}

TPlainTextStamp StampNow(std::optional<std::time_t> Modified) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  TPlainTextStamp stamp;
  stamp.Modified = Modified.value_or(now.tv_sec);
  localtime_r(&now.tv_sec, &stamp.LocalNow);
  // Milliseconds since UTC midnight, at most 86399999, so the value fits the seed: 01:00:00.250
  // gives 3600250.
  const auto ms_of_day = static_cast<uint32_t>((now.tv_sec % 86400) * 1000 + now.tv_nsec / 1000000);
  stamp.Random = PlainTextRandom(ms_of_day);
  return stamp;
}

std::string MakePlainTextHeader(std::string_view FileName, int32_t Serial,
                                const TPlainTextStamp& Stamp) {
  const size_t slash = FileName.rfind('/');
  // For "/a/b.txt" split is 3, giving directory "/a/" and name "b.txt"; without a slash the
  // directory is empty.
  const size_t split = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string directory = ReplaceControlCharacters(FileName.substr(0, split));
  const std::string name = ReplaceControlCharacters(FileName.substr(split));

  const std::tm& now = Stamp.LocalNow;
  std::string header = "Message-ID: <";
  header += Padded(now.tm_year + 1900, 4) + Padded(now.tm_mon + 1, 2) + Padded(now.tm_mday, 2) +
            Padded(now.tm_hour, 2) + Padded(now.tm_min, 2) + Padded(now.tm_sec, 2);
  header += "." + std::to_string(Serial) + "@";
  header += kPlainTextHostLabel;
  header += ".r" + std::to_string(Stamp.Random) + ".invalid>\r\n";

  header += "Subject: [FILE] " + name + " (" + directory + ")\r\n";
  header += "From: \"" + name + "\" <";
  header += kPlainTextMailbox;
  header += ">\r\n";

  // The date passes through a two-second resolution on the way.
  std::tm modified{};
  gmtime_r(&Stamp.Modified, &modified);
  // Seconds 07 become 06; 06 stays.
  modified.tm_sec -= modified.tm_sec % 2;
  static constexpr char kDays[] = "MonTueWedThuFriSatSun";
  static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  header += "Date: ";
  // tm_wday counts from Sunday as 0, but the table starts at Monday: Sunday gives (0 + 6) % 7 = 6,
  // offset 18, "Sun".
  header.append(kDays + 3 * ((modified.tm_wday + 6) % 7), 3);
  header += ", " + Padded(modified.tm_mday, 2) + " ";
  header.append(kMonths + 3 * modified.tm_mon, 3);
  header += " " + Padded(modified.tm_year + 1900, 4) + " " + Padded(modified.tm_hour, 2) + ":" +
            Padded(modified.tm_min, 2) + ":" + Padded(modified.tm_sec, 2) + " GMT\r\n";
  header += "Newsgroups: invalid\r\n\r\n";
  return header;
}

}  // namespace tarnvel
