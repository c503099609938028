/*
 * Checks the line buffer: next_line returns a line only once its line feed has arrived, an empty
 * line comes back as an empty string, and over_limit counts only bytes still waiting for a line
 * feed.
 */
#include "intake/legacy_line_buffer.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

TEST(LegacyLineBuffer, HandsOutLinesOnlyOnceTheirLineFeedHasArrived) {
  LegacyLineBuffer buffer(64);
  buffer.append("first\nsec");
  EXPECT_EQ(buffer.next_line(), "first");
  EXPECT_EQ(buffer.next_line(), std::nullopt);
  buffer.append("ond\n\nthird");
  EXPECT_EQ(buffer.next_line(), "second");
  EXPECT_EQ(buffer.next_line(), "");
  EXPECT_EQ(buffer.next_line(), std::nullopt);
}

TEST(LegacyLineBuffer, LimitCountsOnlyTheBytesWaitingForALineFeed) {
  LegacyLineBuffer buffer(8);
  buffer.append("12345678");
  EXPECT_FALSE(buffer.over_limit());
  // Eight bytes equal the limit; a ninth passes it.
  buffer.append("9");
  EXPECT_TRUE(buffer.over_limit());

  LegacyLineBuffer emptied(8);
  emptied.append("a long finished line\n1234");
  EXPECT_EQ(emptied.next_line(), "a long finished line");
  EXPECT_FALSE(emptied.over_limit());
}

}  // namespace
}  // namespace tamsel
