#include "app/group_list.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "base/ascii.h"

namespace tarnvel {
namespace {

// Marks keys made from raw bytes, so they never equal a collation key.
constexpr wchar_t kByteKeyMark = 0x10FFFF;

// Decodes `name` in the locale's character set and folds letter case; false
// when the name is not valid there (or holds a NUL byte).
bool FoldToWide(std::string_view name, std::wstring& wide) {
  std::mbstate_t state{};
  const char* p = name.data();
  size_t left = name.size();
  while (left > 0) {
    wchar_t c;
    const size_t n = std::mbrtowc(&c, p, left, &state);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return false;
    wide.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    p += n;
    left -= n;
  }
  return true;
}

std::wstring ByteKey(std::string_view name) {
  std::wstring key(1, kByteKeyMark);
  for (char c : name) key.push_back(static_cast<wchar_t>(static_cast<unsigned char>(LowerAscii(c))));
  return key;
}

}  // namespace

std::wstring GroupSortKey(std::string_view name) {
  std::wstring wide;
  if (!FoldToWide(name, wide)) return ByteKey(name);
  const size_t needed = std::wcsxfrm(nullptr, wide.c_str(), 0);
  std::wstring key(needed + 1, L'\0');
  std::wcsxfrm(key.data(), wide.c_str(), key.size());
  key.resize(needed);
  return key;
}

int CompareGroupNames(std::string_view a, std::string_view b) {
  return GroupSortKey(a).compare(GroupSortKey(b));
}

bool GroupList::Add(std::string_view name) {
  std::wstring key = GroupSortKey(name);
  auto place = std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const Entry& entry, const std::wstring& k) { return entry.key < k; });
  if (place != entries_.end() && place->key == key) return false;
  entries_.insert(place, Entry{std::string(name), std::move(key)});
  return true;
}

}  // namespace tarnvel
