/*
 * Runs TryStrToInt over a table of texts, checking both whether each converts and to what value,
 * then checks the error StrToInt throws on bad text. The table marks which spaces, signs and
 * values fall inside the accepted form.
 */
#include "base/convert.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace tarnvel {
namespace {

struct ConvertCase {
  const char* text;
  bool ok;
  int32_t value;
};

// Leading spaces are accepted but a tab or trailing space is not, and one '+' or '-' is allowed.
// The result must fit int32, so "2147483648" fails while "-2147483648" converts.
constexpr ConvertCase kCases[] = {
    {"0", true, 0},
    {"42", true, 42},
    {"-7", true, -7},
    {"+7", true, 7},
    {"  12", true, 12},
    {"0000000012", true, 12},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"2147483648", false, 0},
    {"99999999999", false, 0},
    {"", false, 0},
    {"-", false, 0},
    {" ", false, 0},
    {"12 ", false, 0},
    {"1x", false, 0},
    {"\t1", false, 0},
    {"--1", false, 0},
};

TEST(TryStrToInt, Table) {
  for (const ConvertCase& c : kCases) {
    auto value = TryStrToInt(c.text);
    EXPECT_EQ(value.has_value(), c.ok) << "'" << c.text << "'";
    // The value is compared only when both sides succeeded. A mismatch in success is already
    // reported above, and this keeps an empty optional from being dereferenced.
    if (c.ok && value) {
      EXPECT_EQ(*value, c.value) << "'" << c.text << "'";
    }
  }
}

TEST(StrToInt, FailureNamesTheText) {
  try {
    StrToInt("12a");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Kind(), "EConvertError");
    // The message quotes the offending text in single quotes.
    EXPECT_EQ(e.Message(), "'12a' ist kein gültiger Integerwert");
  }
}

}  // namespace
}  // namespace tarnvel
