// A multi-line answer that is made as the client reads it: the next lines
// are added only while the connection's output has room, so an answer of a
// hundred thousand overview lines holds a few batches in memory at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/nntp/command_line.h"
#include "server/store.h"

namespace tarnvel {

class BulkAnswer {
 public:
  virtual ~BulkAnswer() = default;
  // Adds lines to `out`, a bounded step at a time: at most until it holds
  // `limit` bytes. True once the terminating "." is written.
  virtual bool Continue(std::string& out, size_t limit) = 0;
};

// The lines of an article text (all, the header or the body), dot-stuffed.
std::unique_ptr<BulkAnswer> TextAnswer(std::string text);

// Lines already made, each without its line end.
std::unique_ptr<BulkAnswer> LinesAnswer(std::vector<std::string> lines);

// Overview lines of a group's articles in `range`.
std::unique_ptr<BulkAnswer> OverviewAnswer(Store& store, int64_t group_id, NumberRange range);

// The numbers of a group's articles in `range`.
std::unique_ptr<BulkAnswer> NumbersAnswer(Store& store, int64_t group_id, NumberRange range);

// "number value" lines of one header (or ":bytes", ":lines") over a range of
// a group's articles; `missing` stands for a header an article lacks.
std::unique_ptr<BulkAnswer> HeaderAnswer(Store& store, int64_t group_id, NumberRange range,
                                         std::string field, std::string missing);

// "number TAB subject TAB from TAB date TAB message-id TAB references TAB
// bytes TAB lines".
std::string FormatOverviewLine(int32_t number, const OverviewFields& fields);

// The value of a header field (or ":bytes"/":lines") as HDR gives it: from
// the overview when it is one of its fields, else read from the article.
// Nothing when the article lacks the header.
std::optional<std::string> HeaderValue(Store& store, int64_t group_id, const OverviewLine& line,
                                       std::string_view field);

}  // namespace tarnvel
