/*
 * Checks tBigString8, a builder that stages appended bytes in a block of kStagingSize bytes and
 * moves a full block into its collected text only when one more byte arrives. Fill() gives the
 * index of the last staged byte, or -1 when nothing is staged. Collected() gives the bytes already
 * moved, and AsString() gives both parts joined. AppendString is checked to flush at the same
 * points as AppendChar. Assign, TakeString and embedded zero bytes are checked against the same
 * text.
 */
#include "msgfile/big_string.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarnvel {
namespace {

constexpr int32_t kBlock = tBigString8::kStagingSize;

// Bytes that differ from position to position, so order errors show.
std::string Pattern(size_t length) {
  std::string s(length, '\0');
  // A cycle of 23 letters, so a byte moved to the wrong place compares unequal.
  for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

TEST(tBigString8, NewBuilderIsEmpty) {
  auto b = std::make_unique<tBigString8>();
  EXPECT_EQ(b->Fill(), -1);
  EXPECT_EQ(b->AsString(), "");
}

TEST(tBigString8, FullBufferIsMovedOnlyWhenOneMoreByteArrives) {
  const std::string text = Pattern(kBlock + 1);
  auto b = std::make_unique<tBigString8>();
  for (int32_t i = 0; i < kBlock; ++i) b->AppendChar(text[static_cast<size_t>(i)]);
  EXPECT_EQ(b->Fill(), kBlock - 1);
  EXPECT_EQ(b->Collected(), "");
  b->AppendChar(text.back());
  EXPECT_EQ(b->Fill(), 0);
  EXPECT_EQ(b->Collected(), text.substr(0, kBlock));
  EXPECT_EQ(b->AsString(), text);
}

// AppendString copies in blocks but keeps AppendChar's flush points.
TEST(tBigString8, AppendStringFlushesWhereAppendCharWould) {
  struct Case {
    size_t first, second;
    int32_t fill;
    size_t collected;
  };
  // Take {10, kBlock}: after kBlock bytes the block is full, the next byte moves it, and the 10
  // bytes left over stay staged, so Fill is 9. Likewise {2*kBlock+5, 0} moves two blocks and
  // leaves Fill at 4.
  const Case cases[] = {
      {static_cast<size_t>(kBlock), 0, kBlock - 1, 0},
      {static_cast<size_t>(kBlock) - 1, 1, kBlock - 1, 0},
      {static_cast<size_t>(kBlock), 1, 0, static_cast<size_t>(kBlock)},
      {10, static_cast<size_t>(kBlock), 9, static_cast<size_t>(kBlock)},
      {2 * static_cast<size_t>(kBlock) + 5, 0, 4, 2 * static_cast<size_t>(kBlock)},
  };
  for (const Case& c : cases) {
    const std::string text = Pattern(c.first + c.second);
    auto b = std::make_unique<tBigString8>();
    b->AppendString(std::string_view(text).substr(0, c.first));
    b->AppendString(std::string_view(text).substr(c.first));
    EXPECT_EQ(b->Fill(), c.fill) << c.first << "+" << c.second;
    EXPECT_EQ(b->Collected().size(), c.collected) << c.first << "+" << c.second;
    // Compared with ==, so a failure does not print the long texts.
    EXPECT_TRUE(b->AsString() == text) << c.first << "+" << c.second;
  }
}

TEST(tBigString8, AsStringTwiceWithAppendsBetween) {
  auto b = std::make_unique<tBigString8>();
  b->AppendString("abc");
  // AsString leaves the builder as it was, so appending can go on after it.
  const std::string first = b->AsString();
  b->AppendString("def");
  b->AppendChar('g');
  EXPECT_EQ(first, "abc");
  EXPECT_EQ(b->AsString(), "abcdefg");
}

TEST(tBigString8, AssignDropsStagedBytes) {
  auto b = std::make_unique<tBigString8>();
  b->AppendString("staged");
  b->Flush();
  b->AppendString("more");
  b->Assign("new");
  // Assign discards both the collected and the staged text, leaving Fill at -1.
  EXPECT_EQ(b->Fill(), -1);
  EXPECT_EQ(b->AsString(), "new");
  b->AppendChar('!');
  EXPECT_EQ(b->AsString(), "new!");
}

TEST(tBigString8, ZeroBytesSurvive) {
  const std::string text("a\0b\0\0c", 6);
  auto b = std::make_unique<tBigString8>();
  b->AppendString(text);
  b->AppendChar('\0');
  EXPECT_EQ(b->AsString(), text + std::string(1, '\0'));
}

TEST(tBigString8, TakeStringMovesTheTextOut) {
  auto b = std::make_unique<tBigString8>();
  b->AppendString("line\r\n");
  EXPECT_EQ(b->TakeString(), "line\r\n");
  EXPECT_EQ(b->AsString(), "");
}

}  // namespace
}  // namespace tarnvel
