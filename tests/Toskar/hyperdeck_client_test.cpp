// send_command against the fake recorder on loopback.
#include "Toskar/utilities/hyperdeck_client.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Toskar/hyperdeck_test_connectors.h"
#include "peers/fake_hyperdeck_server.h"

namespace tamsel {
namespace {

using testing::FakeHyperDeckOptions;
using testing::FakeHyperDeckReply;
using testing::FakeHyperDeckServer;
using testing::quick_context;
using testing::RecordingConnector;
using namespace std::chrono_literals;

// The greeting the fake sends on connect. The expected console shows it before the reply, and the
// fake records "protocol version: 1.18" as the first line received.
constexpr const char* PROTOCOL_LINE = "Protocol Response: 500 connection info:\r\nprotocol version: 1.18\r\nmodel: HyperDeck Studio";

// reply holds the chunks the fake sends as separate writes; in ClosedMidReply the fake also closes
// the connection.
struct ReplyCase {
  const char* name;
  const char* command;
  FakeHyperDeckReply reply;
  std::string expected;
  std::chrono::milliseconds reply_idle;  // long where the reply must end without waiting
  // Whether the console must show the idle-timeout line.
  bool times_out;
};

class SendCommandReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SendCommandReply, EndsWhereTheProtocolSays) {
  const ReplyCase& c = GetParam();
  FakeHyperDeckOptions options;
  options.replies = {{c.command, c.reply}};
  FakeHyperDeckServer device(options);
  std::ostringstream console;

  const std::string reply = send_command(c.command, true, "127.0.0.1", device.port(), quick_context(nullptr, console, c.reply_idle));

  EXPECT_EQ(reply, c.expected);
  EXPECT_EQ(device.received(), (std::vector<std::string>{"protocol version: 1.18", c.command}));
  // 0.2 seconds matches the 200ms reply_idle of the cases that time out.
  const std::string timed_out = c.times_out ? "Reply from 127.0.0.1 timed out after 0.2 seconds without new bytes; "
                                              "returning what came\n"
                                            : "";
  // The console shows the command, True for on-network, the host, the greeting, an optional
  // timeout line, then the reply and its length: "200 ok\r\n" gives L:(8).
  EXPECT_EQ(console.str(), std::string(c.command) + " True 127.0.0.1\n" + PROTOCOL_LINE + "\n" + timed_out +
                               "Response: " + c.expected + " L:(" + std::to_string(c.expected.size()) + ") \n");
}

// A reply that is neither ended by an empty line nor by a close would keep a
// command outside the single-read ones waiting for the whole reply_idle.
const std::string SLOT_INFO = "202 slot info:\r\nslot id: 1\r\n";

// ShortCommandMatchesTheWholeText shows that "clips get: clip id: 1" is not treated as the
// single-read "clips get", so it waits out the idle time.
INSTANTIATE_TEST_SUITE_P(Replies, SendCommandReply, ::testing::Values(
    ReplyCase{"Ping", "ping", {{"200 ok\r\n", "more\r\n"}}, "200 ok\r\n", 5000ms, false},
    ReplyCase{"Stop", "stop", {{"200 ok\r\n"}}, "200 ok\r\n", 5000ms, false},
    ReplyCase{"ClipsGet", "clips get", {{"205 clips info:\r\n"}}, "205 clips info:\r\n", 5000ms, false},
    ReplyCase{"DeviceInfo", "device info", {{"204 device info:\r\n"}}, "204 device info:\r\n", 5000ms, false},
    ReplyCase{"Record", "record", {{"200 ok\r\n"}}, "200 ok\r\n", 5000ms, false},
    ReplyCase{"RecordWithName", "record: name: take1", {{"200 ok\r\n"}}, "200 ok\r\n", 5000ms, false},
    ReplyCase{"MultiLineWholeAtOnce", "slot info", {{SLOT_INFO + "\r\n"}}, SLOT_INFO + "\r\n", 5000ms, false},
    ReplyCase{"EmptyLineSplitAcrossReads", "slot info", {{SLOT_INFO + "\r", "\n"}}, SLOT_INFO + "\r\n", 5000ms, false},
    ReplyCase{"ClosedMidReply", "slot info", {{"202 slot info:\r\n", "slot id: 1\r\n"}, true}, SLOT_INFO, 5000ms,
              false},
    ReplyCase{"SilentDeviceEndsTheWait", "slot info", {{"202 slot info:\r\n", "slot id: 1\r\n"}}, SLOT_INFO, 200ms,
              true},
    ReplyCase{"ShortCommandMatchesTheWholeText", "clips get: clip id: 1", {{SLOT_INFO}}, SLOT_INFO, 200ms, true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(SendCommand, CountsCharactersOfACharacterSplitAcrossReads) {
  FakeHyperDeckOptions options;
  // Splits one two-byte UTF-8 character across two reads. The reply is 31 bytes but 30 characters
  // (16 + 9 + 1 + 4), so the length counts characters.
  options.replies = {{"slot info", {{"202 slot info:\r\nname: Jos\xC3", "\xA9\r\n\r\n"}}}};
  FakeHyperDeckServer device(options);
  std::ostringstream console;
  const std::string reply = send_command("slot info", true, "127.0.0.1", device.port(), quick_context(nullptr, console, 5000ms));
  EXPECT_EQ(reply, "202 slot info:\r\nname: Jos\xC3\xA9\r\n\r\n");
  EXPECT_NE(console.str().find(" L:(30) \n"), std::string::npos) << console.str();
}

TEST(SendCommand, OffNetworkOpensNoConnection) {
  RecordingConnector connector;
  std::ostringstream console;
  const HyperDeckContext context = quick_context(&connector, console, 200ms);
  // Off network, send_command returns a canned text and never asks the connector. A missing host
  // is printed as None.
  EXPECT_EQ(send_command("stop", false, std::nullopt, HYPERDECK_PORT, context), "theoretical response from stop");
  EXPECT_EQ(send_command("play", false, "127.0.0.1", HYPERDECK_PORT, context), "theoretical response from play");
  EXPECT_TRUE(connector.requests.empty());
  EXPECT_EQ(console.str(), "stop False None\nplay False 127.0.0.1\n");
}

TEST(SendCommand, NoAddressGoesToTheDefaultDevice) {
  FakeHyperDeckServer device;
  RecordingConnector connector(device.port());
  std::ostringstream console;
  const HyperDeckContext context = quick_context(&connector, console, 5000ms);
  // With no address the connector records the default host and HYPERDECK_PORT's value 9993; it
  // connects to the fake's port, so the real reply comes back.
  EXPECT_EQ(send_command("stop", true, std::nullopt, HYPERDECK_PORT, context), "200 ok\r\n");
  ASSERT_EQ(connector.requests.size(), 1U);
  EXPECT_EQ(connector.requests[0].host, "192.168.254.100");
  EXPECT_EQ(connector.requests[0].port, 9993);
  EXPECT_EQ(console.str().substr(0, 15), "stop True None\n");
}

TEST(SendCommand, ReplyThatIsNotUtf8Fails) {
  FakeHyperDeckOptions options;
  options.replies = {{"ping", {{"200 \xFF\r\n"}}}};
  FakeHyperDeckServer device(options);
  std::ostringstream console;
  // A byte that is not valid UTF-8 makes send_command throw rather than return the reply.
  EXPECT_THROW(send_command("ping", true, "127.0.0.1", device.port(), quick_context(nullptr, console, 5000ms)), HyperDeckError);
}

TEST(SendCommand, NoListenerFails) {
  FakeHyperDeckOptions options;
  FakeHyperDeckServer device(options);
  std::ostringstream console;
  // The fake listens on 127.0.0.1 only, so its port on 127.0.0.2 refuses.
  EXPECT_THROW(send_command("ping", true, "127.0.0.2", device.port(), quick_context(nullptr, console, 5000ms)), HyperDeckError);
  // An unresolvable or unreachable host name is expected to throw HyperDeckError as well.
  EXPECT_THROW(send_command("ping", true, "hyperdeck", device.port(), quick_context(nullptr, console, 5000ms)), HyperDeckError);
}

}  // namespace
}  // namespace tamsel
