#include "msgfile/message_file.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/convert.h"
#include "msgfile/big_string.h"
#include "msgfile/plain_text_header.h"

namespace tarnvel {

namespace {

// True when the first nine bytes of Line, ASCII letters lowered, are
// "#! rnews ".
bool IsRnewsCountLine(std::string_view Line) { return StartsWithIgnoreAsciiCase(Line, "#! rnews "); }

// The builder carries a one-megabyte buffer, so it lives on the heap and
// only for the one message it assembles.
std::unique_ptr<tBigString8> NewBuilder() { return std::make_unique<tBigString8>(); }

// Up to `count` bytes from the reader, fewer when the data end first. The
// text grows as the bytes arrive, so a count far beyond the data costs no
// memory of its own.
std::string ReadCountedBytes(TTextfile& reader, int32_t count) {
  constexpr size_t kFirstPiece = 64 * 1024 * 1024;
  const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
  std::string bytes;
  while (bytes.size() < wanted) {
    const size_t had = bytes.size();
    bytes.resize(had + std::min(wanted - had, std::max(kFirstPiece, had)));
    const int32_t n = reader.ReadBlock(bytes.data() + had, static_cast<int32_t>(bytes.size() - had));
    bytes.resize(had + static_cast<size_t>(n));
    if (n == 0) break;
  }
  return bytes;
}

void AppendLine(tBigString8& builder, std::string_view line) {
  builder.AppendString(line);
  builder.AppendChar('\r');
  builder.AppendChar('\n');
}

}  // namespace

TMessagefile::TMessagefile(const std::string& FileName, char Mode)
    : reader_(std::make_unique<TTextfile>(FileName, Mode)) {
  DetectKind();
}

TMessagefile::TMessagefile(std::unique_ptr<InputBytes> Input, char Mode)
    : reader_(std::make_unique<TTextfile>(std::move(Input), Mode)) {
  DetectKind();
}

bool TMessagefile::AtEnd() {
  return !reader_ || reader_->Eof() || MessageKind == TMessageKind::mkNone;
}

// Looks at the lines from the file's start up to the first one that can
// decide. Blank lines and "#! " lines other than a count line are passed
// over; only lines closed by a CR or LF are looked at. The reader does not
// move: the lines are looked at ahead of it.
void TMessagefile::DetectKind() {
  lf_only_ = reader_->LfOnly();
  MessageKind = TMessageKind::mkNone;
  size_t line_start = 0;
  for (size_t i = 0;;) {
    const std::string_view head = reader_->Lookahead(i + 1);
    if (head.size() == i) return;
    for (; i < head.size(); ++i) {
      if (head[i] != '\r' && head[i] != '\n') continue;
      const std::string_view line = head.substr(line_start, i - line_start);
      line_start = i + 1;
      if (line.empty()) continue;
      if (line.starts_with("#! ")) {
        if (IsRnewsCountLine(line)) {
          MessageKind = TMessageKind::mkRnews;
          return;
        }
        continue;
      }
      if (line.starts_with("From ")) {
        MessageKind = TMessageKind::mkMbox;
      } else {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0) MessageKind = TMessageKind::mkSingle;
      }
      return;
    }
  }
}

void TMessagefile::NextMessage(std::string& Text) {
  Text.clear();
  if (AtEnd()) return;
  switch (MessageKind) {
    case TMessageKind::mkSingle:
      ReadRest(Text);
      break;
    case TMessageKind::mkMbox:
      ReadMboxMessage(Text);
      break;
    case TMessageKind::mkRnews:
      ReadRnewsArticle(Text);
      break;
    case TMessageKind::mkPlainText:
      ReadRest(Text);
      AddPlainTextHeader(Text);
      break;
    case TMessageKind::mkNone:
      break;
  }
}

bool TMessagefile::IsSeparator(std::string_view Line) const {
  return Line.starts_with("From ") && (!StrictFromLines || Line.find(':') != std::string_view::npos);
}

// Every remaining line, each closed by CR LF, a last line without a line
// end included.
void TMessagefile::ReadRest(std::string& Text) {
  auto builder = NewBuilder();
  std::string line;
  while (!AtEnd()) {
    reader_->ReadLine(line);
    AppendLine(*builder, line);
  }
  Text = builder->TakeString();
}

// The lines after the next separator line up to the one after it (which is
// left for the next call). One level of ">From " quoting is undone.
void TMessagefile::ReadMboxMessage(std::string& Text) {
  std::string line;
  bool separator_found = false;
  while (!separator_found && !reader_->Eof()) {
    reader_->ReadLine(line);
    separator_found = IsSeparator(line);
  }
  if (AtEnd()) return;

  auto builder = NewBuilder();
  while (!AtEnd()) {
    const size_t line_start = reader_->Position();
    reader_->ReadLine(line);
    if (IsSeparator(line)) {
      reader_->SetPosition(line_start);
      break;
    }
    std::string_view body_line = line;
    if (body_line.starts_with(">From ")) body_line.remove_prefix(1);
    AppendLine(*builder, body_line);
  }
  Text = builder->TakeString();
}

// The block of bytes that the next count line announces, counted as stored
// in the file. A count beyond the end takes what is left; a negative count
// gives an empty text.
void TMessagefile::ReadRnewsArticle(std::string& Text) {
  std::string line;
  bool count_found = false;
  while (!count_found && !reader_->Eof()) {
    reader_->ReadLine(line);
    count_found = IsRnewsCountLine(line);
  }
  if (AtEnd()) return;

  const int32_t count = StrToInt(std::string_view(line).substr(9, 10));
  std::string bytes = ReadCountedBytes(*reader_, count);
  Text = lf_only_ ? LfToCrLf(bytes) : std::move(bytes);
}

void TMessagefile::AddPlainTextHeader(std::string& Text) {
  const int32_t serial = NextPlainTextSerial();
  Text.insert(0, MakePlainTextHeader(reader_->FileName(), serial, StampNow(reader_->Input().Modified())));
}

}  // namespace tarnvel
