/*
 * Checks how HeaderLength, FindHeaderField and ReadHeaderFields split a message header from its
 * body, find one field and read all fields with folded lines joined.
 */
#include "base/message_header.h"

#include <gtest/gtest.h>

namespace tarnvel {
namespace {

struct HeaderLengthCase {
  const char* message;
  std::optional<size_t> length;
};

TEST(HeaderLengthTest, EndsAtTheFirstEmptyLine) {
  // The length runs through the line end of the last header line and stops before the empty line.
  // "Subject: a\r\n" is 12 bytes, or 11 with a bare LF. A message that starts with an empty line
  // gives 0, and one with no empty line gives nullopt.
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

TEST(HeaderFieldTest, FindsTheFirstFieldIgnoringCaseAndUnfolds) {
  const std::string header =
      "message-id:  <a@b> \r\nNewsgroups: de.test,\r\n\talt.test\r\nMessage-ID: <second@b>";
  // The first "Message-ID" wins regardless of case, and the spaces around its value are trimmed.
  EXPECT_EQ(FindHeaderField(header, "Message-ID"), "<a@b>");
  // Unfolding drops the CR LF but keeps the tab that began the continuation line.
  EXPECT_EQ(FindHeaderField(header, "Newsgroups"), "de.test,\talt.test");
  EXPECT_EQ(FindHeaderField(header, "Subject"), std::nullopt);
  // A field name that only begins like the one asked for is another field.
  EXPECT_EQ(FindHeaderField("Message-IDs: <x>\r\n", "Message-ID"), std::nullopt);
}

TEST(ReadHeaderFields, JoinsContinuationsAndStopsAtEmptyLine) {
  const std::vector<HeaderField> fields = ReadHeaderFields(
      "From: a@b\r\n"
      "Subject: one\r\n"
      " two\r\n"
      "\tthree\r\n"
      "no colon here\r\n"
      " lost continuation\r\n"
      "Bad Name: x\r\n"
      "X-Empty:\r\n"
      "Keywords:kernel\n"
      "\r\n"
      "Body: not a header\r\n");
  // Only four fields survive. The line without a colon is dropped together with the continuation
  // after it, and "Bad Name" is dropped because its name holds a space. Nothing after the empty
  // line is read. Continuations keep their leading whitespace ("one" + " two" + "\tthree"), and a
  // colon needs no following space.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "From");
  EXPECT_EQ(fields[0].value, "a@b");
  EXPECT_EQ(fields[1].value, "one two\tthree");
  EXPECT_EQ(fields[2].name, "X-Empty");
  EXPECT_EQ(fields[2].value, "");
  EXPECT_EQ(fields[3].name, "Keywords");
  EXPECT_EQ(fields[3].value, "kernel");
}


}  // namespace
}  // namespace tarnvel
