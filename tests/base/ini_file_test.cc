/*
 * Runs FindIniValue over a table of INI texts and section and key lookups, and checks the length
 * limit on long values.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

struct IniCase {
  const char* text;
  const char* section;
  const char* key;
  const char* value;  // nullptr: not found
};

// Section and key names compare ignoring case and the spaces around them. Values lose surrounding
// spaces unless quoted, and quotes are removed. The first match in a section wins, and lines
// starting with ';' or '#' are comments. A key must match whole, and keys before any section or
// under an unclosed header are not found.
constexpr IniCase kCases[] = {
    {"[Setup]\nLanguage=de\n", "Setup", "Language", "de"},
    {"[setup]\r\n  LANGUAGE =  de  \r\n", "Setup", "Language", "de"},
    {"[ Setup ]\nLanguage=\"de \"\n", "SETUP", "language", "de "},
    {"[Setup]\nLanguage=\n", "Setup", "Language", ""},
    {"[Setup]\nLanguage=de\nLanguage=en\n", "Setup", "Language", "de"},
    {"[Other]\nLanguage=de\n[Setup]\nLanguage=en\n", "Setup", "Language", "en"},
    {"[Setup]\n;Language=de\n#Language=fr\n", "Setup", "Language", nullptr},
    {"Language=de\n", "Setup", "Language", nullptr},
    {"[Setup]\nLanguageX=de\n", "Setup", "Language", nullptr},
    {"[Setup\nLanguage=de\n", "Setup", "Language", nullptr},
    {"[Quorbel.App]\nSocket=/run/x.sock\nServer=quorbeld --foreground\n", "quorbel.app", "Server",
     "quorbeld --foreground"},
};

TEST(FindIniValue, Table) {
  for (const IniCase& c : kCases) {
    const std::optional<std::string> value = FindIniValue(c.text, c.section, c.key);
    EXPECT_EQ(value.has_value(), c.value != nullptr) << c.text;
    if (value && c.value) {
      EXPECT_EQ(*value, c.value) << c.text;
    }
  }
}

// A 3000-character value comes back exactly 2047 characters long.
TEST(FindIniValue, ValueCutAt2047Characters) {
  const std::string text = "[Setup]\nLanguage=" + std::string(3000, 'x') + "\n";
  EXPECT_EQ(FindIniValue(text, "Setup", "Language")->size(), 2047u);
}

}  // namespace
}  // namespace tarnvel
