// How a connection's byte stream becomes lines: split reads, several lines in
// one read, CR LF, blank lines, the tail at close, bytes that are not UTF-8
// and a line that never ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "relay_harness.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a fresh work directory and its own relay; dir_ is declared first, so it exists
// before the relay starts and is removed only after the relay is gone.
class RelayStream : public ::testing::Test {
 protected:
  // Lets the first bytes travel on their own before the rest is sent.
  static void pause_between_segments() { std::this_thread::sleep_for(50ms); }

  // The tests read the log only after this entry, once the relay has finished with the connection.
  bool connection_done() { return eventually([] { return logged("Legacy TCP client disconnected"); }); }

  TempWorkDir dir_;
  RelayUnderTest relay_;
};

TEST_F(RelayStream, LineSplitOverTwoSegmentsIsProcessedOnceItsLineFeedArrives) {
  LegacyClient client(relay_.port());
  ASSERT_TRUE(client.send(R"(A-pass_data: {"athleteName": "Do)"));
  pause_between_segments();
  // Without its line feed the partial text must not yet produce a FROM LEGACY entry.
  EXPECT_EQ(count_entries(R"(FROM LEGACY: A-pass_data: {"athleteName": "Doe, Jane"})"), 0U);
  ASSERT_TRUE(client.send("e, Jane\"}\n"));
  ASSERT_TRUE(eventually([&] { return relay_.handled().size() == 1; }));
  client.close();
  ASSERT_TRUE(connection_done());
  // Exactly one entry: the two segments were joined into one line rather than handled as two.
  EXPECT_EQ(count_entries(R"(FROM LEGACY: A-pass_data: {"athleteName": "Doe, Jane"})"), 1U);
  EXPECT_EQ(relay_.handled()[0]["zel_payload"]["athleteName"], "Doe, Jane");
}

TEST_F(RelayStream, LinesOfOneSegmentAreProcessedInOrder) {
  LegacyClient client(relay_.port());
  ASSERT_TRUE(client.send("A-pass_data: {}\nB-scoring_score: {}\nC-pass_data: {}\n"));
  client.close();
  ASSERT_TRUE(connection_done());
  EXPECT_THAT(relay_.handled_targets(), ElementsAre("A", "B", "C"));
}

TEST_F(RelayStream, CrLfIsAcceptedAndBlankLinesLeaveNoTrace) {
  LegacyClient client(relay_.port());
  // Trimming removes each CR; the line of spaces, the tab line and the empty line trim to nothing
  // and leave no entry.
  ASSERT_TRUE(client.send("A-pass_data: {}\r\n   \r\n\t\n\nB-pass_data: {}\r\n"));
  client.close();
  ASSERT_TRUE(connection_done());
  EXPECT_THAT(relay_.handled_targets(), ElementsAre("A", "B"));
  const auto entries = entries_of_the_connection();
  ASSERT_EQ(entries.size(), 10U);  // five for each of the two lines
  // Index 5 starting the second line shows the blank lines between them logged nothing.
  EXPECT_EQ(entries[0], "FROM LEGACY: A-pass_data: {}");
  EXPECT_EQ(entries[5], "FROM LEGACY: B-pass_data: {}");
}

TEST_F(RelayStream, TextAfterTheLastLineFeedIsDroppedAtClose) {
  LegacyClient client(relay_.port());
  ASSERT_TRUE(client.send("A-pass_data: {}\nB-pass_data: {}"));
  client.close();
  ASSERT_TRUE(connection_done());
  // B has no line feed when the connection closes, so it is never handled.
  EXPECT_THAT(relay_.handled_targets(), ElementsAre("A"));
  const auto entries = entries_of_the_connection();
  ASSERT_FALSE(entries.empty());
  // A's AS BEFORE is the very last entry, so the dropped tail was not logged either.
  EXPECT_THAT(entries.back(), ::testing::StartsWith("AS BEFORE:'message' : {'event': 'EXCHANGE'"));
}

TEST_F(RelayStream, CharacterWhoseBytesArriveInTwoReadsKeepsTheConnection) {
  LegacyClient client(relay_.port());
  const std::string line = "A-pass_data: {\"athleteName\": \"Zo\xC3\xAB\"}\n";
  // Splits the two-byte UTF-8 character so the first read ends between its bytes.
  const std::size_t middle_of_the_e = line.find('\xAB');
  ASSERT_TRUE(client.send(line.substr(0, middle_of_the_e)));
  pause_between_segments();
  ASSERT_TRUE(client.send(line.substr(middle_of_the_e) + "B-pass_data: {}\n"));
  ASSERT_TRUE(eventually([&] { return relay_.handled().size() == 2; }));
  // The bytes rejoin into one character, and the connection lives on to handle B.
  EXPECT_EQ(relay_.handled()[0]["zel_payload"]["athleteName"], "Zo\xC3\xAB");
  client.close();
  ASSERT_TRUE(connection_done());
  EXPECT_THAT(entries_of_the_connection(), ::testing::Not(::testing::Contains(HasSubstr("Failed to decode"))));
}

TEST_F(RelayStream, InvalidUtf8EndsThatConnectionAfterTheLinesBeforeIt) {
  LegacyClient first(relay_.port());
  // 0xFF never occurs in UTF-8: A is handled, B ends the connection, and C from the same write is
  // never handled.
  ASSERT_TRUE(first.send("A-pass_data: {}\nB-pass_data: {\"n\": \"\xFF\"}\nC-pass_data: {}\n"));
  EXPECT_TRUE(first.closed_by_relay());
  ASSERT_TRUE(connection_done());
  EXPECT_THAT(relay_.handled_targets(), ElementsAre("A"));
  // Position 20 counts from 0 in B's line, where the 20 characters before the bad byte are
  // 'B-pass_data: {"n": "'.
  EXPECT_THAT(entries_of_the_connection(),
              ::testing::Contains("Failed to decode TCP message: invalid UTF-8 byte 0xff at position 20 of the line"));

  // The relay still accepts and serves a new connection.
  LegacyClient second(relay_.port());
  ASSERT_TRUE(second.send("D-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay_.handled().size() == 2; }));
}

TEST_F(RelayStream, LinesReceivedBehindAnUndecodableLineAreNamedInOneLine) {
  LegacyClient client(relay_.port());
  ASSERT_TRUE(client.send("A-pass_data: {\"n\": \"\xFF\"}\nB-pass_data: {}\n\r\nC-pass_data: {}\nD-pass_da"));
  EXPECT_TRUE(client.closed_by_relay());
  ASSERT_TRUE(connection_done());
  EXPECT_TRUE(relay_.handled().empty());
  const auto entries = entries_of_the_connection();
  const auto decode = std::find(entries.begin(), entries.end(),
                                "Failed to decode TCP message: invalid UTF-8 byte 0xff at position 20 of the line");
  ASSERT_NE(decode, entries.end());
  // The dropped entry must come right after the decode failure; it counts B and C only, while its
  // quoted beginning shows the raw bytes after the bad line with line feeds and CR escaped.
  ASSERT_NE(std::next(decode), entries.end());
  // The blank line and the tail without a line feed are not lines.
  EXPECT_EQ(*std::next(decode),
            "Dropped 2 lines received behind the undecodable line, beginning "
            "'B-pass_data: {}\\n\\r\\nC-pass_data: {}\\nD-pass_da'");
}

TEST_F(RelayStream, UndecodableLastLineAddsNoDroppedLine) {
  LegacyClient client(relay_.port());
  // Only an unterminated tail follows the bad line; it counts as no line, so no Dropped entry
  // appears.
  ASSERT_TRUE(client.send("A-pass_data: {\"n\": \"\xFF\"}\ntail"));
  EXPECT_TRUE(client.closed_by_relay());
  ASSERT_TRUE(connection_done());
  EXPECT_THAT(entries_of_the_connection(), ::testing::Not(::testing::Contains(HasSubstr("Dropped"))));
}

TEST_F(RelayStream, LineThatGrowsPastTheLimitEndsOnlyItsConnection) {
  LegacyClient other(relay_.port());
  // Waits until other is accepted, so it is connected before the endless client.
  ASSERT_TRUE(eventually([] { return logged("Legacy TCP client connected"); }));
  LegacyClient endless(relay_.port());
  // One byte past MAX_PENDING_LINE_BYTES with no line feed is enough for the relay to close this
  // connection.
  endless.send(std::string(SocketIORelayServer::MAX_PENDING_LINE_BYTES + 1, 'x'));
  EXPECT_TRUE(endless.closed_by_relay());
  EXPECT_TRUE(eventually([] {
    return logged("Legacy TCP line longer than 1048576 bytes without a line feed; closing the connection");
  }));

  // The earlier connection still works, and a later one is served too.
  ASSERT_TRUE(other.send("A-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay_.handled().size() == 1; }));
  LegacyClient later(relay_.port());
  ASSERT_TRUE(later.send("B-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay_.handled().size() == 2; }));
}

}  // namespace
}  // namespace tamsel::testing
