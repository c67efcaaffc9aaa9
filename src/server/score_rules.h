// The server's scoring rules: one score file in the data directory, read
// into sections of entries, and the two questions the server answers from
// them: which rules apply to a group, and what an article scores in a group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/score_regex.h"
#include "server/score_wildmat.h"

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
    ScoreRegex regex;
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

// The rules of one data directory's score file, read again when the file's
// modification time or size changed, so that edits take effect while the
// server runs. A missing file means no rules; one that cannot be read means
// no rules and a warning. Not thread-safe: the returned rules stay valid
// until the next call of Current.
class ScoreFileCache {
 public:
  explicit ScoreFileCache(std::filesystem::path data_dir);

  // The rules as the file stands now. warnings gets the texts of a fresh
  // read only (the parse warnings, or the file not being readable), so each
  // problem is reported once per change of the file.
  const ScoreRules& Current(std::vector<std::string>& warnings);

 private:
  // What the file looked like when it was last read.
  struct Stamp {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::filesystem::file_time_type modified{};
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };

  std::filesystem::path file_;
  std::optional<Stamp> loaded_;  // nothing before the first read
  ScoreRules rules_;
};

}  // namespace tarnvel
