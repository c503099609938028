// The Engine.IO and Socket.IO packet forms the client reads and writes.
#include <gtest/gtest.h>

#include "core/json_input.h"
#include "intake/engine_io_packet.h"
#include "intake/socketio_packet.h"

namespace tamsel {
namespace {

struct DecodeCase {
  const char* text;
  SocketIoType type;
  std::size_t attachments;
  const char* nsp;
  std::optional<std::uint64_t> ack_id;
  const char* data;  // JSON, or nullptr for none
};

class SocketIoDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Decodes the case text, checks every field, then encodes the packet and requires the exact input
// text back, so each case text must already be in the one form the encoder writes.
TEST_P(SocketIoDecodeTest, DecodesAndEncodesBack) {
  const DecodeCase& c = GetParam();
  // A decode that fails gives an empty optional; the text is streamed with the assertion so a
  // failing case names itself.
  const auto packet = decode_socketio_packet(c.text);
  ASSERT_TRUE(packet.has_value()) << c.text;
  EXPECT_EQ(packet->type, c.type);
  EXPECT_EQ(packet->attachments, c.attachments);
  EXPECT_EQ(packet->nsp, c.nsp);
  EXPECT_EQ(packet->ack_id, c.ack_id);
  // A null data field in the case means the packet carries no data; otherwise the two sides are
  // compared as parsed JSON values, not as text.
  EXPECT_EQ(packet->data, c.data ? std::optional<Json>(Json::parse(c.data)) : std::nullopt);
  EXPECT_EQ(encode_socketio_packet(*packet), c.text);
}

// Worked cases: "212[\"foo\"]" is type 2 (event), ack id 12, then the data; "62-/x,7[]" is type 6
// (binary_ack), 2 attachments before the '-', namespace "/x" up to the ',', ack id 7 and data
// "[]". The default namespace "/" is written nowhere, while "/admin," keeps its comma.
INSTANTIATE_TEST_SUITE_P(
    Packets, SocketIoDecodeTest,
    ::testing::Values(DecodeCase{"0", SocketIoType::connect, 0, "/", std::nullopt, nullptr},
                      DecodeCase{"0{\"sid\":\"wZX3\"}", SocketIoType::connect, 0, "/", std::nullopt, "{\"sid\":\"wZX3\"}"},
                      DecodeCase{"0/admin,", SocketIoType::connect, 0, "/admin", std::nullopt, nullptr},
                      DecodeCase{"1", SocketIoType::disconnect, 0, "/", std::nullopt, nullptr},
                      DecodeCase{"2[\"message\",{\"a\":1},\"tcp\"]", SocketIoType::event, 0, "/", std::nullopt,
                                 "[\"message\",{\"a\":1},\"tcp\"]"},
                      DecodeCase{"2/admin,[\"bar\"]", SocketIoType::event, 0, "/admin", std::nullopt, "[\"bar\"]"},
                      DecodeCase{"212[\"foo\"]", SocketIoType::event, 0, "/", 12, "[\"foo\"]"},
                      DecodeCase{"312[\"bar\"]", SocketIoType::ack, 0, "/", 12, "[\"bar\"]"},
                      DecodeCase{"4{\"message\":\"Not authorized\"}", SocketIoType::connect_error, 0, "/", std::nullopt,
                                 "{\"message\":\"Not authorized\"}"},
                      DecodeCase{"4/admin,\"Not authorized\"", SocketIoType::connect_error, 0, "/admin", std::nullopt,
                                 "\"Not authorized\""},
                      DecodeCase{"51-[\"baz\",{\"_placeholder\":true,\"num\":0}]", SocketIoType::binary_event, 1, "/",
                                 std::nullopt, "[\"baz\",{\"_placeholder\":true,\"num\":0}]"},
                      DecodeCase{"62-/x,7[]", SocketIoType::binary_ack, 2, "/x", 7, "[]"}));

// Each text here must be refused outright rather than decoded into some partial packet.
class SocketIoMalformedTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SocketIoMalformedTest, IsRefused) { EXPECT_FALSE(decode_socketio_packet(GetParam()).has_value()); }

// Refused shapes include an unknown type "7", a disconnect carrying data "1{}", an event with no
// data, an empty array or a non-string name, an ack whose data is an object, a connect with an
// array, and a binary packet with no count or no '-'. They also cover an ack id or attachment
// count too large for 64 bits (18446744073709551616 is one past the largest) and text left after
// the JSON.
INSTANTIATE_TEST_SUITE_P(
    Packets, SocketIoMalformedTest,
    ::testing::Values("", "7", "x", "1{}", "2", "2[]", "2{\"a\":1}", "2[1,2]", "2[\"a\"", "3{}", "4", "0[1]",
                      "5[\"a\"]", "5x-[\"a\"]", "51[\"a\"]", "299999999999999999999[\"a\"]",
                      "518446744073709551616-[\"a\"]", "2[\"a\"]trailing"));

// An event's argument may nest as deep as a relay payload: the packet's own
// array around it is not counted against it.
TEST(SocketIoDepthTest, RefusesDeepNestingButKeepsBracketsInTexts) {
  // One array level more than MAX_JSON_DEPTH inside the argument must be refused.
  const std::string deep = "2[\"a\"," + std::string(MAX_JSON_DEPTH + 1, '[') +
                           std::string(MAX_JSON_DEPTH + 1, ']') + "]";
  EXPECT_FALSE(decode_socketio_packet(deep).has_value());
  const std::string deepest = "2[\"a\"," + std::string(MAX_JSON_DEPTH, '[') +
                              std::string(MAX_JSON_DEPTH, ']') + "]";
  ASSERT_TRUE(decode_socketio_packet(deepest).has_value());
  // The accepted packet still splits into the name "a" and exactly one argument, the nested array.
  EXPECT_EQ(socketio_event(*decode_socketio_packet(deepest))->args.size(), 1U);
  // The same nesting parsed on its own is also within the limit, so the packet decoder allows
  // exactly what the plain JSON reader allows.
  EXPECT_FALSE(parse_json_or_discarded(std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']'))
                   .is_discarded());
  // A thousand '[' inside a string, followed by an escaped quote, are text and must not count as
  // nesting.
  const std::string brackets = "2[\"a\",\"" + std::string(1000, '[') + "\\\"\"]";
  ASSERT_TRUE(decode_socketio_packet(brackets).has_value());
}

TEST(SocketIoEventTest, SplitsNameAndArguments) {
  // The first array element becomes the name and the rest become the arguments, with null,
  // numbers, strings and arrays kept as they are.
  const auto event = socketio_event(*decode_socketio_packet("2[\"score\",{\"name\":null},5,\"x\",[1]]"));
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->name, "score");
  EXPECT_EQ(event->args, (std::vector<Json>{Json::parse("{\"name\":null}"), 5, "x", Json::array({1})}));
  // An event with only a name has an empty argument list, not a missing one.
  EXPECT_TRUE(socketio_event(*decode_socketio_packet("2[\"boat_in\"]"))->args.empty());
  // Only event packets split; an ack with the same shape of data gives no event.
  EXPECT_FALSE(socketio_event(*decode_socketio_packet("3[\"x\"]")).has_value());
}

TEST(EngineIoPacketTest, SplitsTypeAndData) {
  // The first character is the Engine.IO type digit and everything after it is the data, so
  // "2probe" is a ping carrying "probe".
  const auto ping = decode_engine_io_packet("2probe");
  ASSERT_TRUE(ping.has_value());
  EXPECT_EQ(ping->type, EngineIoType::ping);
  EXPECT_EQ(ping->data, "probe");
  EXPECT_FALSE(decode_engine_io_packet("").has_value());
  EXPECT_FALSE(decode_engine_io_packet("7").has_value());
  // The message type is written as '4' in front of its data, so the Socket.IO connect "0" travels
  // as "40".
  EXPECT_EQ(encode_engine_io_packet(EngineIoType::message, "0"), "40");
  EXPECT_EQ(encode_engine_io_packet(EngineIoType::pong), "3");
}

// interval_ms and timeout_ms are checked only when valid is true.
struct OpenCase {
  const char* data;
  bool valid;
  long long interval_ms;
  long long timeout_ms;
};

class EngineIoOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(EngineIoOpenTest, ReadsTheHeartbeat) {
  const OpenCase& c = GetParam();
  const auto open = decode_engine_io_open(c.data);
  ASSERT_EQ(open.has_value(), c.valid) << c.data;
  // A refused handshake ends the case here, so the zero heartbeat values of invalid rows are never
  // compared.
  if (!open) return;
  EXPECT_EQ(open->ping_interval.count(), c.interval_ms);
  EXPECT_EQ(open->ping_timeout.count(), c.timeout_ms);
}

// The handshake needs a string sid and whole, non-negative millisecond counts of a bounded size:
// zero is accepted, while a missing or numeric sid, a string, fractional, negative or 99999999999
// value, a non-object or non-JSON input is refused. Other keys such as upgrades and maxPayload do
// not stop the read.
INSTANTIATE_TEST_SUITE_P(
    Handshakes, EngineIoOpenTest,
    ::testing::Values(
        OpenCase{R"({"sid":"lv_VI97","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})",
                 true, 25000, 20000},
        OpenCase{R"({"sid":"s","pingInterval":0,"pingTimeout":5000})", true, 0, 5000},
        OpenCase{R"({"pingInterval":25000,"pingTimeout":20000})", false, 0, 0},
        OpenCase{R"({"sid":7,"pingInterval":25000,"pingTimeout":20000})", false, 0, 0},
        OpenCase{R"({"sid":"s","pingInterval":"25000","pingTimeout":20000})", false, 0, 0},
        OpenCase{R"({"sid":"s","pingInterval":25000.5,"pingTimeout":20000})", false, 0, 0},
        OpenCase{R"({"sid":"s","pingInterval":-1,"pingTimeout":20000})", false, 0, 0},
        OpenCase{R"({"sid":"s","pingInterval":25000,"pingTimeout":99999999999})", false, 0, 0},
        OpenCase{"[]", false, 0, 0}, OpenCase{"not json", false, 0, 0}));

}  // namespace
}  // namespace tamsel
