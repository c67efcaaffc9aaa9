// Cases of the text-list splitting rules, shared by the tests of every
// splitter that follows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel::testing {

struct SplitCase {
  std::string_view text;
  std::vector<std::string> lines;
};

inline const SplitCase kSplitCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb", {"a", "b"}},
    {"a\nb\n", {"a", "b"}},
    {"a\n\rb", {"a", "", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    {"a\r", {"a"}},
    {"\r", {""}},
    {"\n\n", {"", ""}},
    {"\r\n", {""}},
    {"a\r\n\n", {"a", ""}},
    {"x\ry\rz\r\n", {"x", "y", "z"}},
    {std::string_view("a\0b\r\nc", 6), {"a"}},
    {std::string_view("\0abc", 4), {}},
    {std::string_view("a\r\0\nb", 5), {"a"}},
    {std::string_view("a\r\n\0b", 5), {"a"}},
    {std::string_view("a\n\0", 3), {"a"}},
};

}  // namespace tarnvel::testing
