// The server's scoring rules: the text of a score file read into sections
// of entries, and the two questions the server answers from them: which
// rules apply to a group, and what an article scores in a group.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex/compiled_regex.h"
#include "server/score/group_patterns.h"

namespace tarnvel {

inline constexpr const char* kScoreFileName = "scores";

// The group name the rules are looked up for: the given one without blanks
// or tabs around it (a Newsgroups value cut before its "," may keep one).
// The server hands this back to a caller that passed the group by reference.
std::string ScoreGroupName(std::string_view group);

class ScoreRules {
 public:
  ScoreRules() = default;  // no rules: every article scores 0

  // Reads the text of a score file. warnings gets one text per entry that is
  // skipped (a condition whose regex does not compile, a bad score, no
  // conditions) and per line that is not understood, each beginning
  // "scores:<line>: ". What is skipped never affects the other entries.
  static ScoreRules Parse(std::string_view file_text, std::vector<std::string>& warnings);

  // The sections that apply to `group`, in file order, each as its header
  // line as written and then its entries as normalised "Score: N" and
  // "Header: regex" lines; an empty line between sections; CR LF line ends.
  // Empty when no section applies.
  std::string ListFor(std::string_view group) const;

  // The total score of `article` (header up to the first empty line; CR LF
  // or LF line ends) in `group`: the sum of the scores of the matching
  // entries, clamped to the 32-bit range, or N of the first matching
  // "Score: =N" entry, which ends the evaluation. For each matching entry one
  // line is appended to match_list: "+50 [de.*] Subject: linux & From: x",
  // i.e. the score ("+N"/"-N", "=N" for a setting entry), the section header,
  // and the entry's conditions joined by " & ", ended by CR LF.
  int32_t Test(std::string_view group, std::string_view article, std::string& match_list) const;

 private:
  friend class ScoreFileParser;

  struct Condition {
    std::string header;
    std::string pattern;
    CompiledRegex regex;  // caseless, searched anywhere in the value
  };
  struct Entry {
    int32_t score = 0;
    bool sets_and_stops = false;  // "Score: =N"
    std::vector<Condition> conditions;
  };
  struct Section {
    std::string header_line;
    std::vector<GroupPattern> groups;
    std::vector<Entry> entries;
  };

  std::vector<const Section*> SectionsFor(std::string_view group) const;

  std::vector<Section> sections_;
};

}  // namespace tarnvel
