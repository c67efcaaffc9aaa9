/*
 * Implements the answers that the connection grows step by step: Continue is called again and
 * again until it returns true, each time appending to `out` until it reaches `limit`. Text and
 * Lines serve text already in memory. RangeWalk walks a group's number range through the news
 * index in batches from next_, and its subclasses Overview, Numbers and Headers each format one
 * batch. The terminating "." is appended exactly once, after the last line.
 */
#include "server/nntp/bulk_answer.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/message_header.h"
#include "server/nntp/wire_text.h"

namespace tarnvel {
namespace {

// Rows fetched per query: each query is short, so no read stays open while
// the client takes its time (an import may come in between).
constexpr int64_t kOverviewBatch = 512;
// Smaller because Headers for a field outside the overview reads each article's full text through
// HeaderValue.
constexpr int64_t kArticleBatch = 32;
constexpr int kBatchesPerStep = 8;
// Text added per step of an article answer.
constexpr size_t kTextStep = 64 * 1024;

void AppendTerminator(std::string& out) { out += ".\r\n"; }

class Text final : public BulkAnswer {
 public:
  explicit Text(std::string text) : text_(std::move(text)) {}
  bool Continue(std::string& out, size_t limit) override {
    // The limit is checked before each step, so `out` can pass it by up to one step. offset_
    // records where the next call resumes.
    while (out.size() < limit && offset_ < text_.size()) {
      const std::string_view rest = std::string_view(text_).substr(offset_);
      const size_t take = WholeLinesPrefix(rest, kTextStep);
      AppendDotStuffed(out, rest.substr(0, take));
      offset_ += take;
    }
    if (offset_ < text_.size()) return false;
    AppendTerminator(out);
    return true;
  }

 private:
  std::string text_;
  size_t offset_ = 0;
};

class Lines final : public BulkAnswer {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool Continue(std::string& out, size_t limit) override {
    // As in Text, one line may carry `out` past the limit, since the check happens before each
    // line.
    for (; next_ < lines_.size() && out.size() < limit; ++next_) {
      out += lines_[next_];
      out += "\r\n";
    }
    if (next_ < lines_.size()) return false;
    AppendTerminator(out);
    return true;
  }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

// Walks a group's article range in batches; `Emit` adds the lines of one.
class RangeWalk : public BulkAnswer {
 public:
  RangeWalk(Store& store, int64_t group_id, NumberRange range)
      : store_(store), group_id_(group_id), next_(range.from), to_(range.to),
        finished_(range.from > range.to) {}
  bool Continue(std::string& out, size_t limit) override {
    // A few batches a step: short header lines read from whole articles
    // would otherwise keep the thread on one client until the output is full.
    for (int batch = 0; batch < kBatchesPerStep && !finished_ && out.size() < limit; ++batch) {
      const int64_t last = Emit(out);
      // Example: for range 1–2000 with batches of 512, a first batch ending at number 600 sets
      // next_ to 601. A batch shorter than 512 returns -1 and ends the walk. A full batch whose
      // last number is exactly 2000 ends it too.
      if (last < 0 || last >= to_)
        finished_ = true;
      else
        next_ = last + 1;
    }
    if (!finished_) return false;
    AppendTerminator(out);
    return true;
  }

 protected:
  // Adds the lines of the next batch from `next_`; returns the last number
  // it covered, or -1 when no article is left.
  virtual int64_t Emit(std::string& out) = 0;

  Store& store_;
  int64_t group_id_;
  int64_t next_;
  int64_t to_;
  bool finished_;
};

// Tabs, CRs and LFs were turned into blanks when the fields were stored, so each field fills
// exactly one tab-separated column.
std::string OverviewText(int32_t number, const OverviewFields& fields) {
  std::string line = std::to_string(number);
  for (const std::string* field : {&fields.subject, &fields.from, &fields.date,
                                   &fields.message_id, &fields.references}) {
    line += '\t';
    line += *field;
  }
  line += '\t' + std::to_string(fields.bytes) + '\t' + std::to_string(fields.lines);
  return line;
}

class Overview final : public RangeWalk {
 public:
  using RangeWalk::RangeWalk;

 private:
  int64_t Emit(std::string& out) override {
    const std::vector<OverviewLine> lines =
        store_.news_index().Overview(group_id_, next_, to_, kOverviewBatch);
    for (const OverviewLine& line : lines) {
      out += OverviewText(line.number, line.fields);
      out += "\r\n";
    }
    // Only a full batch can leave rows behind. When the rows run out right at a batch boundary,
    // the next Emit finds none and returns -1.
    return static_cast<int64_t>(lines.size()) < kOverviewBatch ? -1 : lines.back().number;
  }
};

class Numbers final : public RangeWalk {
 public:
  using RangeWalk::RangeWalk;

 private:
  int64_t Emit(std::string& out) override {
    const std::vector<int32_t> numbers =
        store_.news_index().Numbers(group_id_, next_, to_, kOverviewBatch);
    for (const int32_t number : numbers) {
      out += std::to_string(number);
      out += "\r\n";
    }
    return static_cast<int64_t>(numbers.size()) < kOverviewBatch ? -1 : numbers.back();
  }
};

// Case-insensitive. It decides only the batch size Headers uses.
bool IsOverviewField(std::string_view field) {
  for (const char* name : {"Subject", "From", "Date", "Message-ID", "References", ":bytes",
                           ":lines"})
    if (EqualsIgnoreAsciiCase(field, name)) return true;
  return false;
}

class Headers final : public RangeWalk {
 public:
  Headers(Store& store, int64_t group_id, NumberRange range, std::string field,
          std::string missing)
      : RangeWalk(store, group_id, range),
        field_(std::move(field)),
        missing_(std::move(missing)),
        batch_(IsOverviewField(field_) ? kOverviewBatch : kArticleBatch) {}

 private:
  // The overview query supplies both the article numbers and the overview fields; HeaderValue
  // reads the article itself only for other fields.
  int64_t Emit(std::string& out) override {
    const std::vector<OverviewLine> lines =
        store_.news_index().Overview(group_id_, next_, to_, batch_);
    for (const OverviewLine& line : lines) {
      out += std::to_string(line.number);
      out += ' ';
      out += HeaderValue(store_, group_id_, line, field_).value_or(missing_);
      out += "\r\n";
    }
    return static_cast<int64_t>(lines.size()) < batch_ ? -1 : lines.back().number;
  }

  std::string field_;
  std::string missing_;
  int64_t batch_;
};

}  // namespace

std::unique_ptr<BulkAnswer> TextAnswer(std::string text) {
  return std::make_unique<Text>(std::move(text));
}

std::unique_ptr<BulkAnswer> LinesAnswer(std::vector<std::string> lines) {
  return std::make_unique<Lines>(std::move(lines));
}

std::unique_ptr<BulkAnswer> OverviewAnswer(Store& store, int64_t group_id, NumberRange range) {
  return std::make_unique<Overview>(store, group_id, range);
}

std::unique_ptr<BulkAnswer> NumbersAnswer(Store& store, int64_t group_id, NumberRange range) {
  return std::make_unique<Numbers>(store, group_id, range);
}

std::unique_ptr<BulkAnswer> HeaderAnswer(Store& store, int64_t group_id, NumberRange range,
                                         std::string field, std::string missing) {
  return std::make_unique<Headers>(store, group_id, range, std::move(field), std::move(missing));
}

std::string FormatOverviewLine(int32_t number, const OverviewFields& fields) {
  return OverviewText(number, fields);
}

// An empty overview value counts as a missing header, so the caller's `missing` text appears for
// it. :bytes and :lines are always present. A value found in the article text is cleaned by
// OverviewFieldText, just like the overview fields.
std::optional<std::string> HeaderValue(Store& store, int64_t group_id, const OverviewLine& line,
                                       std::string_view field) {
  const OverviewFields& f = line.fields;
  const auto present = [](const std::string& value) -> std::optional<std::string> {
    if (value.empty()) return std::nullopt;
    return value;
  };
  if (EqualsIgnoreAsciiCase(field, ":bytes")) return std::to_string(f.bytes);
  if (EqualsIgnoreAsciiCase(field, ":lines")) return std::to_string(f.lines);
  if (EqualsIgnoreAsciiCase(field, "Subject")) return present(f.subject);
  if (EqualsIgnoreAsciiCase(field, "From")) return present(f.from);
  if (EqualsIgnoreAsciiCase(field, "Date")) return present(f.date);
  if (EqualsIgnoreAsciiCase(field, "Message-ID")) return present(f.message_id);
  if (EqualsIgnoreAsciiCase(field, "References")) return present(f.references);
  const std::optional<std::string> text = store.ArticleText(group_id, line.number);
  if (!text) return std::nullopt;
  const std::optional<std::string> value = FindHeaderField(*text, field);
  if (!value) return std::nullopt;
  return OverviewFieldText(*value);
}

}  // namespace tarnvel
