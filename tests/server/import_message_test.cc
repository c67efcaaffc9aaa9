/*
 * Checks the import helpers: splitting a group list, prepending a header field in the message's
 * own line-end style, deriving a message ID from a hash, and naming a message for messages.
 */
#include "server/import_message.h"

#include <gtest/gtest.h>

#include "server/message_id.h"

namespace tarnvel {
namespace {

TEST(SplitGroupListTest, TrimsAndDropsEmptyAndRepeatedNames) {
  // Duplicates are compared case-sensitively, so "De.Test" stays beside "de.test"; first
  // appearances keep their order.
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

TEST(PrependHeaderFieldTest, FollowsTheMessagesLineEnd) {
  EXPECT_EQ(PrependHeaderField("Subject: a\r\n\r\nb", "Newsgroups", "x,y"),
            "Newsgroups: x,y\r\nSubject: a\r\n\r\nb");
  EXPECT_EQ(PrependHeaderField("Subject: a\n\nb", "Newsgroups", "x"), "Newsgroups: x\nSubject: a\n\nb");
}

TEST(DerivedMessageIdTest, IsTheSha256OfTheBytes) {
  // The lowercase hex SHA-256 digest, in angle brackets with a fixed domain.
  EXPECT_EQ(DerivedMessageId("abc"),
            "<ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
            "@sha256.quorbeld.invalid>");
  EXPECT_EQ(DerivedMessageId(""),
            "<e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
            "@sha256.quorbeld.invalid>");
}

TEST(MessageIdentityTest, MessageIdElseSubjectFromAndDate) {
  EXPECT_EQ(MessageIdentity("Subject: s\r\nMessage-ID: <m@x>\r\n\r\nb"), "<m@x>");
  // An empty Message-ID falls back to Subject, From and Date, in that order whatever the header
  // order.
  EXPECT_EQ(MessageIdentity("Date: d\r\nFrom: f\r\nSubject: s\r\nMessage-ID: \r\n\r\nb"),
            "(Subject \"s\", From \"f\", Date \"d\")");
  // The literal is split so \x01 is not read together with the "b"; the control byte is escaped,
  // and the body's Message-ID after the blank line is ignored.
  EXPECT_EQ(MessageIdentity("Subject: a\x01" "b\r\n\r\nMessage-ID: <body@x>\r\n"),
            "(Subject \"a\\x01b\")");
  EXPECT_EQ(MessageIdentity(std::string(300, 'x')), "(no Message-ID, Subject, From or Date)");
}

}  // namespace
}  // namespace tarnvel
