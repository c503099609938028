// Where send_command's reply ends, read by read, through a scripted connection.
#include <gtest/gtest.h>

#include <sstream>

#include "Toskar/hyperdeck_test_connectors.h"
#include "Toskar/utilities/hyperdeck_client.h"

namespace tamsel {
namespace {

using testing::ReadResult;
using testing::ScriptedConnector;
using testing::ScriptedSession;
using namespace std::chrono_literals;

// The handshake reply that every case reads first. It ends in an empty line, so one read completes
// it.
const ReadResult PROTOCOL = std::string("500 connection info:\r\n\r\n");
// An empty string stands for the peer closing. nullopt stands for a wait that ran out.
const ReadResult CLOSED = std::string();
const ReadResult SILENCE = std::nullopt;

class ScriptedReply : public ::testing::Test {
 protected:
  // Replaces the scripted reads, then sends one command with a reply wait of zero. Fixtures here
  // call it once per test, since reads_taken is never reset.
  std::string send(const std::string& command, std::vector<ReadResult> reads) {
    session_.reads = std::move(reads);
    return send_command(command, true, "127.0.0.1", HYPERDECK_PORT, testing::quick_context(&connector_, console_, 0ms));
  }

  // Declared before connector_, which keeps a reference to it, so it is constructed first.
  ScriptedSession session_;
  ScriptedConnector connector_{session_};
  std::ostringstream console_;
};

struct ReadCase {
  const char* name;
  const char* command;
  std::vector<ReadResult> reads;  // after the protocol response
  std::string expected;
  // The number of reads the reply itself consumes. Each case ends with an x read that must stay
  // unread, which shows where the reply stopped.
  std::size_t reply_reads;
  bool times_out;
};

class ReplyReads : public ScriptedReply, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReplyReads, StopAtTheRightRead) {
  const ReadCase& c = GetParam();
  std::vector<ReadResult> reads = {PROTOCOL};
  reads.insert(reads.end(), c.reads.begin(), c.reads.end());

  EXPECT_EQ(send(c.command, reads), c.expected);
  // The extra 1 is the handshake read.
  EXPECT_EQ(session_.reads_taken, 1 + c.reply_reads);
  // The handshake line goes first, then the command, each with a newline appended.
  EXPECT_EQ(session_.sent, (std::vector<std::string>{"protocol version: 1.18\n", std::string(c.command) + "\n"}));
  // The scripted link's destructor sets closed, so this checks that the connection was released
  // after the reply.
  EXPECT_TRUE(session_.closed);
  EXPECT_EQ(console_.str().find("timed out") != std::string::npos, c.times_out) << console_.str();
}

// The configuration and record commands end after their first line. Slot info runs until an empty
// line, a close or a silence, even when the final CR and LF arrive in different reads. A
// multi-byte character cut across reads comes back whole: the four-byte case takes three reads.
INSTANTIATE_TEST_SUITE_P(Reads, ReplyReads, ::testing::Values(
    ReadCase{"ShortCommandOneRead", "configuration", {std::string("211 configuration:\r\n"), std::string("x")},
             "211 configuration:\r\n", 1, false},
    ReadCase{"RecordPrefixOneRead", "record: name: heat 2", {std::string("200 ok\r\n"), std::string("x")},
             "200 ok\r\n", 1, false},
    ReadCase{"EmptyLineSplitOverReads", "slot info",
             {std::string("202 slot info:\r\n\r"), std::string("\n"), std::string("x")}, "202 slot info:\r\n\r\n", 2,
             false},
    ReadCase{"EmptyLineSplitAfterCr", "slot info",
             {std::string("202 slot info:\r\nslot id: 1\r\n"), std::string("\r\n"), std::string("x")},
             "202 slot info:\r\nslot id: 1\r\n\r\n", 2, false},
    ReadCase{"CloseEndsTheReply", "slot info", {std::string("202 slot info:\r\n"), CLOSED, std::string("x")},
             "202 slot info:\r\n", 2, false},
    ReadCase{"SilenceEndsTheReply", "slot info", {std::string("202 slot info:\r\n"), SILENCE, std::string("x")},
             "202 slot info:\r\n", 2, true},
    ReadCase{"CharacterSplitOverReads", "slot info", {std::string("name: Jos\xC3"), std::string("\xA9\r\n\r\n")},
             "name: Jos\xC3\xA9\r\n\r\n", 2, false},
    ReadCase{"FourByteCharacterSplitThrice", "slot info",
             {std::string("\xF0\x9F"), std::string("\x8F"), std::string("\x84\r\n\r\n")}, "\xF0\x9F\x8F\x84\r\n\r\n", 3,
             false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct FailureCase {
  const char* name;
  std::vector<ReadResult> reads;
  bool send_fails;
};

class ReplyFailures : public ScriptedReply, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplyFailures, ReachTheCallerAfterTheConnectionIsClosed) {
  const FailureCase& c = GetParam();
  session_.send_fails = c.send_fails;
  EXPECT_THROW(send("slot info", c.reads), HyperDeckError);
  EXPECT_TRUE(session_.closed);
  // A reply that failed must not be printed as a Response line.
  EXPECT_EQ(console_.str().find("\nResponse: "), std::string::npos) << console_.str();
}

// Each of these throws: a byte that is not UTF-8, an overlong form, a close in the middle of a
// character, and a send that fails.
INSTANTIATE_TEST_SUITE_P(Failures, ReplyFailures, ::testing::Values(
    FailureCase{"NotUtf8", {PROTOCOL, std::string("202 \xFF\r\n\r\n")}, false},
    FailureCase{"OverlongForm", {PROTOCOL, std::string("\xC0\xAF\r\n\r\n")}, false},
    FailureCase{"ClosedInsideACharacter", {PROTOCOL, std::string("Jos\xC3"), CLOSED}, false},
    FailureCase{"SendFails", {PROTOCOL}, true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ScriptedReply, SilentHandshakeIsReportedAndTheCommandStillGoes) {
  EXPECT_EQ(send("stop", {SILENCE, std::string("200 ok\r\n")}), "200 ok\r\n");
  // The zero reply wait is printed as 0.0 seconds. The command is still sent and its reply printed
  // with its length.
  EXPECT_EQ(console_.str(), "stop True 127.0.0.1\nNo protocol response from 127.0.0.1 within 0.0 seconds\n"
                            "Response: 200 ok\r\n L:(8) \n");
}

TEST_F(ScriptedReply, ProtocolResponseIsTrimmed) {
  // Blanks, CR and LF around the handshake reply are stripped before it is printed.
  send("stop", {std::string(" \r\n500 connection info:\r\n\r\n"), std::string("200 ok\r\n")});
  EXPECT_NE(console_.str().find("\nProtocol Response: 500 connection info:\n"), std::string::npos) << console_.str();
}

}  // namespace
}  // namespace tamsel
