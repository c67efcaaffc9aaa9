/*
 * Answers the questions of ScoreRules from the parsed sections. SectionsFor picks the sections
 * whose group patterns accept the trimmed group name, ListFor prints them back as text, and Test
 * reads the article header once, then sums or sets the scores of the entries whose conditions all
 * match.
 */
#include "server/score/score_rules.h"

#include <algorithm>
#include <limits>

#include "base/ascii.h"
#include "base/message_header.h"

namespace tarnvel {
namespace {

std::string ScoreText(int32_t score, bool sets_and_stops) {
  if (sets_and_stops) return "=" + std::to_string(score);
  // Non-negative scores get an explicit "+", so zero prints as "+0". Negative ones carry the "-"
  // from to_string.
  return (score < 0 ? "" : "+") + std::to_string(score);
}

std::string ConditionText(std::string_view header, std::string_view pattern) {
  std::string text(header);
  text += ':';
  // An empty pattern gives "Subject:" with no trailing blank.
  if (!pattern.empty()) {
    text += ' ';
    text += pattern;
  }
  return text;
}

}  // namespace

std::string ScoreGroupName(std::string_view group) { return std::string(TrimBlanks(group)); }

// The pointers refer into sections_, so they stay valid only while these rules are neither
// replaced nor destroyed.
std::vector<const ScoreRules::Section*> ScoreRules::SectionsFor(std::string_view group) const {
  const std::string name = ScoreGroupName(group);
  std::vector<const Section*> sections;
  for (const Section& section : sections_) {
    if (GroupPatternsMatch(section.groups, name)) sections.push_back(&section);
  }
  return sections;
}

std::string ScoreRules::ListFor(std::string_view group) const {
  std::string text;
  for (const Section* section : SectionsFor(group)) {
    if (!text.empty()) text += "\r\n";
    text += section->header_line + "\r\n";
    for (const Entry& entry : section->entries) {
      text += "Score: ";
      // Unlike the match list, no "+" is written here, so the listing reads "Score: 50" and
      // "Score: =-5".
      if (entry.sets_and_stops) text += '=';
      text += std::to_string(entry.score) + "\r\n";
      for (const Condition& condition : entry.conditions) {
        text += ConditionText(condition.header, condition.pattern) + "\r\n";
      }
    }
  }
  return text;
}

namespace {

// A template so that it can take the private condition type of ScoreRules.
template <typename Condition>
bool ConditionMatches(const Condition& condition, const std::vector<HeaderField>& fields,
                      RegexMatchData& scratch) {
  // A condition holds when any field with its header name matches, so with two Subject lines
  // either one is enough.
  return std::any_of(fields.begin(), fields.end(), [&](const HeaderField& field) {
    return SameHeaderName(field.name, condition.header) &&
           condition.regex.Search(field.value, scratch);
  });
}

}  // namespace

int32_t ScoreRules::Test(std::string_view group, std::string_view article,
                         std::string& match_list) const {
  const std::vector<const Section*> sections = SectionsFor(group);
  // Returning before reading the header spares the parsing for groups that no section covers.
  if (sections.empty()) return 0;
  const std::vector<HeaderField> fields = ReadHeaderFields(article);
  RegexMatchData scratch;
  int64_t total = 0;
  for (const Section* section : sections) {
    for (const Entry& entry : section->entries) {
      // all_of would accept an entry without conditions, but the parser never stores one.
      const bool all_match = std::all_of(
          entry.conditions.begin(), entry.conditions.end(),
          [&](const Condition& condition) { return ConditionMatches(condition, fields, scratch); });
      if (!all_match) continue;
      match_list += ScoreText(entry.score, entry.sets_and_stops) + ' ' + section->header_line;
      const char* separator = " ";
      for (const Condition& condition : entry.conditions) {
        match_list += separator + ConditionText(condition.header, condition.pattern);
        separator = " & ";
      }
      match_list += "\r\n";
      // The setting entry's line is already in match_list, and the total of the earlier entries is
      // discarded.
      if (entry.sets_and_stops) return entry.score;
      total += entry.score;
    }
  }
  // A 64-bit sum of 32-bit scores cannot overflow for any file that fits in
  // memory; only the result needs bringing back into range.
  return static_cast<int32_t>(std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace tarnvel
