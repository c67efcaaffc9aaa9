#include "app/group_list.h"

#include <gtest/gtest.h>

#include <clocale>

namespace tarnvel {
namespace {

// Sets a collation locale for one test and puts the old one back.
class LocaleGuard {
 public:
  explicit LocaleGuard(const char* name) {
    saved_collate_ = std::setlocale(LC_COLLATE, nullptr);
    saved_ctype_ = std::setlocale(LC_CTYPE, nullptr);
    ok_ = std::setlocale(LC_COLLATE, name) != nullptr && std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~LocaleGuard() {
    std::setlocale(LC_COLLATE, saved_collate_.c_str());
    std::setlocale(LC_CTYPE, saved_ctype_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string saved_collate_;
  std::string saved_ctype_;
  bool ok_ = false;
};

std::vector<std::string> Names(const GroupList& list) {
  std::vector<std::string> names;
  list.ForEach([&](const std::string& name) { names.push_back(name); });
  return names;
}

TEST(GroupList, SortsCaselesslyAndKeepsTheFirstSpelling) {
  LocaleGuard locale("C");
  GroupList list;
  EXPECT_TRUE(list.Add("de.TEST.misc"));
  EXPECT_TRUE(list.Add("alt.test"));
  EXPECT_TRUE(list.Add("Comp.lang"));
  EXPECT_FALSE(list.Add("DE.test.MISC"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"alt.test", "Comp.lang", "de.TEST.misc"}));
}

TEST(GroupList, FollowsTheLocaleCollationNotByteOrder) {
  LocaleGuard locale("en_US.UTF-8");
  if (!locale.ok()) GTEST_SKIP() << "locale en_US.UTF-8 is not installed";
  GroupList list;
  // Byte order would put "A.x" first and "ä.x" after "b.x"; the locale
  // compares letters first and punctuation last.
  for (const char* name : {"b.x", "ab.x", "a_b.x", "\xC3\xA4.x", "A.x"}) list.Add(name);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a_b.x", "ab.x", "A.x", "\xC3\xA4.x", "b.x"}));
  EXPECT_FALSE(list.Add("AB.X"));
  EXPECT_FALSE(list.Add("\xC3\x84.x"));  // upper-case umlaut: the same name
}

TEST(GroupList, NamesInvalidInTheLocaleStillSortAndDeduplicate) {
  LocaleGuard locale("en_US.UTF-8");
  if (!locale.ok()) GTEST_SKIP() << "locale en_US.UTF-8 is not installed";
  GroupList list;
  EXPECT_TRUE(list.Add("de.\xE4rger"));  // Latin-1 byte, not UTF-8
  EXPECT_TRUE(list.Add("de.\xC4rger"));
  EXPECT_FALSE(list.Add("DE.\xE4RGER"));
  EXPECT_TRUE(list.Add("de.aerger"));
  EXPECT_EQ(list.size(), 3u);
}

}  // namespace
}  // namespace tarnvel
