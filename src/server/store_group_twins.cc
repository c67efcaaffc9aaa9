// Opening a store written while group names were told apart by case: a
// group whose name differs from an earlier one's only in case is merged into
// that earlier group, which keeps its name, so that every article stays
// reachable under the one name a caseless client sees.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "server/group_names.h"
#include "server/store.h"
#include "server/store_error.h"

namespace tarnvel {

void Store::MergeCaselessTwins() {
  // (twin, first) pairs; group_ids_ holds the first group of each key.
  std::vector<std::pair<Group, int64_t>> twins;
  for (const Group& group : groups_) {
    const int64_t first = group_ids_.at(GroupKey(group.name));
    if (first != group.id) twins.emplace_back(group, first);
  }
  if (twins.empty()) return;

  Statement next_number(db_, "SELECT next_number FROM groups WHERE id = ?");
  Statement articles(db_, "SELECT number, message FROM articles WHERE group_id = ? ORDER BY number");
  Statement holds(db_, "SELECT 1 FROM articles WHERE group_id = ? AND message = ?");
  Statement move(db_,
                 "UPDATE articles SET group_id = ?, number = ? WHERE group_id = ? AND number = ?");
  Statement drop(db_, "DELETE FROM articles WHERE group_id = ? AND number = ?");
  Statement set_next(db_, "UPDATE groups SET next_number = ? WHERE id = ?");
  Statement drop_group(db_, "DELETE FROM groups WHERE id = ?");

  std::vector<std::string> notes;
  Transaction transaction(db_);
  for (const auto& [twin, first] : twins) {
    int64_t number;
    {
      StatementUse use(next_number);
      use->Bind(1, first);
      if (!use->Step()) db_.Fail("group row missing");
      number = use->Int(0);
    }
    std::vector<std::pair<int64_t, int64_t>> rows;  // number, message
    {
      StatementUse use(articles);
      use->Bind(1, twin.id);
      while (use->Step()) rows.emplace_back(use->Int(0), use->Int(1));
    }
    const int64_t first_new = number;
    size_t already_there = 0;
    for (const auto& [old_number, message] : rows) {
      bool crossposted;
      {
        StatementUse use(holds);
        use->Bind(1, first).Bind(2, message);
        crossposted = use->Step();
      }
      if (crossposted) {
        drop.Bind(1, twin.id).Bind(2, old_number).Run();
        ++already_there;
        continue;
      }
      if (number > std::numeric_limits<int32_t>::max())
        throw EStoreError("No article number left in group " + NameOf(first) + " to merge " +
                          twin.name + " into");
      move.Bind(1, first).Bind(2, number++).Bind(3, twin.id).Bind(4, old_number).Run();
    }
    set_next.Bind(1, number).Bind(2, first).Run();
    drop_group.Bind(1, twin.id).Run();

    std::string note = "Group " + twin.name + " merged into " + NameOf(first) +
                       " (names differ only in case): " + std::to_string(number - first_new) +
                       " article(s) moved";
    if (number > first_new)
      note += ", numbered " + std::to_string(first_new) + " to " + std::to_string(number - 1);
    note += "; " + std::to_string(already_there) + " already there";
    notes.push_back(std::move(note));
  }
  transaction.Commit();
  opening_notes_.insert(opening_notes_.end(), notes.begin(), notes.end());
  LoadGroups();
}

}  // namespace tarnvel
