// Article text going out (dot-stuffed, CR LF) and coming in (in pieces).
#include "server/nntp/wire_text.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

TEST(WireTextTest, DotStuffingAndLineEnds) {
  struct Case {
    std::string stored;
    std::string wire;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},                  // bare LF goes out as CR LF
      {"a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n"},      // mixed
      {"a\r\nlast", "a\r\nlast\r\n"},            // a last line gets its line end
      {".\r\n..x\r\n.y\n", "..\r\n...x\r\n..y\r\n"},
      {"\r\n\r\n", "\r\n\r\n"},
      {"", ""},
      {"x\ry\r\n", "x\ry\r\n"},                  // a lone CR is no line end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string out;
    AppendDotStuffed(out, c.stored);
    EXPECT_EQ(out, c.wire);
  }
}

TEST(WireTextTest, WholeLinesPrefix) {
  EXPECT_EQ(WholeLinesPrefix("ab\ncd\nef", 100), 8u);
  EXPECT_EQ(WholeLinesPrefix("ab\ncd\nef", 7), 6u);
  EXPECT_EQ(WholeLinesPrefix("ab\ncd\nef", 6), 6u);
  EXPECT_EQ(WholeLinesPrefix("ab\ncd\nef", 5), 3u);
  EXPECT_EQ(WholeLinesPrefix("abcdef\ngh", 3), 7u);  // one long line goes whole
  EXPECT_EQ(WholeLinesPrefix("abcdefgh", 3), 8u);
}

// The same block fed in pieces of every size gives the same article.
TEST(WireTextTest, ReceiverTakesABlockInPiecesOfAnySize) {
  const std::string wire = "Subject: x\r\n\r\n..dot\r\n..\r\n\r\nbody\r\n.\r\nNEXT\r\n";
  const std::string article = "Subject: x\r\n\r\n.dot\r\n.\r\n\r\nbody\r\n";
  const size_t block_end = wire.find("NEXT");
  for (size_t piece = 1; piece <= wire.size(); ++piece) {
    SCOPED_TRACE(piece);
    BlockReceiver receiver(1000);
    size_t taken = 0;
    while (!receiver.done() && taken < wire.size())
      taken += receiver.Take(std::string_view(wire).substr(taken, piece));
    EXPECT_TRUE(receiver.done());
    EXPECT_EQ(taken, block_end);
    EXPECT_EQ(receiver.text(), article);
    EXPECT_FALSE(receiver.too_large());
  }
}

TEST(WireTextTest, ReceiverCases) {
  struct Case {
    std::string wire;
    bool done;
    std::string article;
  };
  const Case cases[] = {
      {".\r\n", true, ""},
      {"a\n.\n", true, "a\n"},             // bare LF ends are taken as sent
      {"a\r\n.x\r\n.\r\n", true, "a\r\nx\r\n"},  // an unstuffed dot is dropped
      {"a\r\n. \r\n.\r\n", true, "a\r\n \r\n"},
      {"a.\r\n.\r\n", true, "a.\r\n"},
      {"a\r\n", false, "a\r\n"},
      {".\rx\r\n.\r\n", true, "\rx\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    BlockReceiver receiver(1000);
    receiver.Take(c.wire);
    EXPECT_EQ(receiver.done(), c.done);
    EXPECT_EQ(receiver.text(), c.article);
  }
}

TEST(WireTextTest, ReceiverDropsWhatIsTooLargeButReadsToTheEnd) {
  BlockReceiver receiver(10);
  const std::string wire = "0123456789\r\nmore\r\n.\r\nQUIT\r\n";
  EXPECT_EQ(receiver.Take(wire), wire.find("QUIT"));
  EXPECT_TRUE(receiver.done());
  EXPECT_TRUE(receiver.too_large());
  EXPECT_TRUE(receiver.text().empty());
}

}  // namespace
}  // namespace tarnvel
