// ScoreRules::Parse: reads the score file line by line. A section header in
// brackets starts a section; "Score: N" starts an entry in it; the
// "Header: regex" lines after it are the entry's conditions.
#include <optional>

#include "base/ascii.h"
#include "base/convert.h"
#include "base/glob.h"
#include "base/message_header.h"
#include "server/score/score_rules.h"

namespace tarnvel {

// Collects sections and entries line by line. ReadLine may be called any number of times, then
// Finish once, which closes the open entry and hands over the sections.
class ScoreFileParser {
 public:
  explicit ScoreFileParser(std::vector<std::string>& warnings) : warnings_(warnings) {}

  void ReadLine(std::string_view line, size_t line_number);
  ScoreRules Finish();

 private:
  using Section = ScoreRules::Section;
  using Entry = ScoreRules::Entry;

  void StartSection(std::string_view line);
  void StartEntry(std::string_view value);
  void AddCondition(std::string_view header, std::string_view pattern);
  void FinishEntry();
  void Warn(size_t line_number, const std::string& text);

  std::vector<std::string>& warnings_;
  std::vector<Section> sections_;
  // The line of the call in progress, so that the helpers can report it.
  size_t line_number_ = 0;
  // The entry being read; dropped at its end when a condition failed to
  // compile. skipping_ swallows the conditions of an entry already reported.
  std::optional<Entry> entry_;
  // The line of the Score line, used for the warning when the entry turns out to have no
  // conditions.
  size_t entry_line_ = 0;
  bool entry_broken_ = false;
  bool skipping_ = false;
};

namespace {

// Score conditions search caselessly, bytes above 127 as they are.
constexpr uint32_t kConditionOptions = kRegexCaseless | kRegexNeverUtf;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

void ScoreFileParser::Warn(size_t line_number, const std::string& text) {
  warnings_.push_back(std::string(kScoreFileName) + ":" + std::to_string(line_number) + ": " +
                      text);
}

void ScoreFileParser::ReadLine(std::string_view raw, size_t line_number) {
  line_number_ = line_number;
  const std::string_view line = TrimBlanks(raw);
  // Blank lines and lines beginning with "%" are passed over without a warning.
  if (line.empty() || line.front() == '%') return;
  if (line.front() == '[') {
    if (line.back() == ']') {
      StartSection(line);
    } else {
      Warn(line_number, "section header without closing \"]\", skipped: " + Quoted(line));
    }
    return;
  }
  const size_t colon = line.find(':');
  const std::string_view name = TrimBlanks(line.substr(0, colon));
  // An empty name, or one holding a blank as in "Sub ject: x", makes the line unreadable rather
  // than a condition.
  if (colon == std::string_view::npos || name.empty() ||
      name.find_first_of(" \t") != std::string_view::npos) {
    Warn(line_number, "line not understood, skipped: " + Quoted(line));
    return;
  }
  const std::string_view value = TrimBlanks(line.substr(colon + 1));
  // The Score keyword is recognised in any letter case, like header names. Every other name
  // becomes a condition header.
  if (SameHeaderName(name, "Score")) {
    StartEntry(value);
  } else {
    AddCondition(name, value);
  }
}

void ScoreFileParser::StartSection(std::string_view line) {
  // A new section first closes the pending entry into the previous section. Clearing skipping_
  // makes conditions from here on warn as orphans.
  FinishEntry();
  skipping_ = false;
  Section section;
  section.header_line = std::string(line);
  // The line starts with "[" and ends with "]", so it has at least two characters and size() - 2
  // cannot wrap. "[]" yields no patterns and a warning.
  section.groups = SplitGroupPatterns(line.substr(1, line.size() - 2));
  if (section.groups.empty()) Warn(line_number_, "section header names no group");
  for (const GroupPattern& group : section.groups) {
    if (!GlobWellFormed(group.pattern, GlobSyntax::kWildmat)) {
      Warn(line_number_, "group pattern " + Quoted(group.pattern) + " is malformed and matches no group");
    }
  }
  sections_.push_back(std::move(section));
}

void ScoreFileParser::StartEntry(std::string_view value) {
  FinishEntry();
  // This is set before any check so that, on each early return, the skipped entry's conditions are
  // dropped silently instead of each warning again.
  skipping_ = true;
  if (sections_.empty()) {
    Warn(line_number_, "Score line before the first section header, entry skipped");
    return;
  }
  Entry entry;
  std::string_view number = value;
  // A leading "=" marks an entry that sets the score and stops. Blanks between it and the number
  // are allowed, as in "= -20".
  if (!number.empty() && number.front() == '=') {
    entry.sets_and_stops = true;
    number = TrimBlanks(number.substr(1));
  }
  const std::optional<int32_t> score = TryStrToInt(number);
  if (!score) {
    Warn(line_number_, "score " + Quoted(value) + " is not a whole number, entry skipped");
    return;
  }
  entry.score = *score;
  entry_ = std::move(entry);
  entry_line_ = line_number_;
  entry_broken_ = false;
  skipping_ = false;
}

void ScoreFileParser::AddCondition(std::string_view header, std::string_view pattern) {
  if (skipping_) return;
  // Reached at the start of the file or after a section header, with no Score line since.
  if (!entry_) {
    Warn(line_number_, "condition without a Score line, skipped: " +
                           Quoted(std::string(header) + ": " + std::string(pattern)));
    return;
  }
  CompiledRegex::Error error;
  std::optional<CompiledRegex> regex = CompiledRegex::Compile(pattern, kConditionOptions, error);
  if (!regex) {
    Warn(line_number_, "regex " + Quoted(pattern) + " for " + std::string(header) +
                           " does not compile (" + error.text + " at offset " +
                           std::to_string(error.offset) + "), entry skipped");
    // The entry still reads its later conditions, and each one that fails warns too, but
    // FinishEntry drops the whole entry.
    entry_broken_ = true;
    return;
  }
  // Without JIT the interpreter runs the same pattern, only slower.
  regex->JitCompile();
  entry_->conditions.push_back({std::string(header), std::string(pattern), std::move(*regex)});
}

void ScoreFileParser::FinishEntry() {
  if (!entry_) return;
  // A broken entry was already reported by AddCondition, so it is dropped here without a second
  // warning.
  if (entry_->conditions.empty() && !entry_broken_) {
    Warn(entry_line_, "Score line without conditions, entry skipped");
  } else if (!entry_broken_) {
    // sections_ is not empty here, because StartEntry sets entry_ only after checking that a
    // section exists.
    sections_.back().entries.push_back(std::move(*entry_));
  }
  entry_.reset();
}

ScoreRules ScoreFileParser::Finish() {
  FinishEntry();
  ScoreRules rules;
  rules.sections_ = std::move(sections_);
  return rules;
}

ScoreRules ScoreRules::Parse(std::string_view file_text, std::vector<std::string>& warnings) {
  ScoreFileParser parser(warnings);
  size_t line_number = 0;
  while (!file_text.empty()) {
    const size_t lf = file_text.find('\n');
    std::string_view line = file_text.substr(0, lf);
    // The last line may lack a line end. A final LF ends the loop without producing an extra empty
    // line.
    file_text.remove_prefix(lf == std::string_view::npos ? file_text.size() : lf + 1);
    // Stripping one CR lets CR LF files parse like LF files. Line numbers count from 1.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parser.ReadLine(line, ++line_number);
  }
  return parser.Finish();
}

}  // namespace tarnvel
