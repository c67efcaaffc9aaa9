/*
 * Tests the header helpers on literal messages. They cover where the header ends, how one field is
 * looked up and unfolded, how a comma-separated group list is tidied, and how a Message-ID line is
 * put in front using the message's own line end.
 */
#include "server/message_header.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

struct HeaderLengthCase {
  const char* message;
  std::optional<size_t> length;
};

// The length covers the header through the line end of its last field, without the empty line.
// "Subject: a\r\n\r\n" gives 10 bytes plus CRLF, so 12, and the LF form gives 11. An empty first
// line gives 0, and no empty line at all gives nullopt.
TEST(HeaderLengthTest, EndsAtTheFirstEmptyLine) {
  const HeaderLengthCase cases[] = {
      {"Subject: a\r\n\r\nbody\r\n", 12},
      {"Subject: a\n\nbody\n", 11},
      {"Subject: a\r\nFrom: b\r\n\r\n", 21},
      {"\r\nbody", 0},
      {"Subject: a\r\nbody\r\n", std::nullopt},
      {"Subject: a", std::nullopt},
      {"", std::nullopt},
  };
  for (const HeaderLengthCase& c : cases) EXPECT_EQ(HeaderLength(c.message), c.length) << c.message;
}

// Surrounding spaces are removed from the value, and a fold drops its CRLF but keeps the tab.
TEST(HeaderFieldTest, FindsTheFirstFieldIgnoringCaseAndUnfolds) {
  const std::string header =
      "message-id:  <a@b> \r\nNewsgroups: de.test,\r\n\talt.test\r\nMessage-ID: <second@b>";
  EXPECT_EQ(HeaderField(header, "Message-ID"), "<a@b>");
  EXPECT_EQ(HeaderField(header, "Newsgroups"), "de.test,\talt.test");
  EXPECT_EQ(HeaderField(header, "Subject"), std::nullopt);
  // A field name that only begins like the one asked for is another field.
  EXPECT_EQ(HeaderField("Message-IDs: <x>\r\n", "Message-ID"), std::nullopt);
}

// Repeats are dropped by comparing exact bytes, so "De.Test" survives beside "de.test".
TEST(SplitGroupListTest, TrimsAndDropsEmptyAndRepeatedNames) {
  EXPECT_EQ(SplitGroupList(" de.test , alt.test,,de.test,\tDe.Test "),
            (std::vector<std::string>{"de.test", "alt.test", "De.Test"}));
  EXPECT_TRUE(SplitGroupList(" , ").empty());
  EXPECT_TRUE(SplitGroupList("").empty());
}

TEST(PrependMessageIdTest, FollowsTheMessagesLineEnd) {
  EXPECT_EQ(PrependMessageId("Subject: a\r\n\r\nb", "<x@y>"),
            "Message-ID: <x@y>\r\nSubject: a\r\n\r\nb");
  EXPECT_EQ(PrependMessageId("Subject: a\n\nb", "<x@y>"), "Message-ID: <x@y>\nSubject: a\n\nb");
}

}  // namespace
}  // namespace tarnvel
