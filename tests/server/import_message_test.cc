#include "server/import_message.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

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
