// SelectedGroups: group names kept sorted by the user locale's collation
// with letter case ignored; a name equal to one present is not added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// The comparison both the order and the duplicate test use: locale-aware
// and caseless for names valid in the locale's character set, bytewise with
// ASCII letters folded otherwise. Negative, zero or positive.
int CompareGroupNames(std::string_view a, std::string_view b);

class GroupList {
 public:
  // Inserts `name` at its sorted place; returns false (and keeps the
  // spelling already present) when an equal name is in the list.
  bool Add(std::string_view name);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::string& operator[](size_t index) const { return entries_[index].name; }

  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Entry& entry : entries_) visit(entry.name);
  }

 private:
  struct Entry {
    std::string name;
    std::wstring key;  // collation key of the folded name
  };
  std::vector<Entry> entries_;
};

// The collation key of a name (exposed for tests).
std::wstring GroupSortKey(std::string_view name);

}  // namespace tarnvel
