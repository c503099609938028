/*
 * Tests the frame-level OBS protocol helpers without a network. parse_obs_frame must turn any
 * malformed or foreign text into an ObsFailure naming the step. obs_frame_data rejects a frame of
 * another op. response_data succeeds only when requestStatus.result is the boolean true.
 * identify_message builds an Identify without authentication for an open Hello, and fails when the
 * Hello asks for a password while the given one is empty.
 */
#include "output/obs/obs_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tamsel {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A malformed-frame case: the test name and the raw text handed to parse_obs_frame.
struct BadFrameCase {
  const char* name;
  const char* text;
};

class ObsBadFrame : public ::testing::TestWithParam<BadFrameCase> {};

// Whatever a broken or foreign server sends becomes a failure naming the step, never a crash.
TEST_P(ObsBadFrame, IsAFailureNamingTheStep) {
  // The (void) cast drops the parsed value, since only the throw matters. HasSubstr lets the
  // message continue after the fixed text.
  EXPECT_THAT([&] { (void)parse_obs_frame(GetParam().text, "Hello"); },
              ThrowsMessage<ObsFailure>(HasSubstr("Hello failed: OBS sent a message that is not an obs-websocket")));
}

// The rows cover text that is not JSON, JSON that is not an object, a missing op, an op given as
// text and a d that is not an object.
INSTANTIATE_TEST_SUITE_P(Frames, ObsBadFrame,
                         ::testing::Values(BadFrameCase{"NotJson", "hello"}, BadFrameCase{"Array", "[0]"},
                                           BadFrameCase{"NoOp", R"({"d":{}})"},
                                           BadFrameCase{"OpAsText", R"({"op":"0","d":{}})"},
                                           BadFrameCase{"DataNotObject", R"({"op":0,"d":[]})"}),
                         [](const ::testing::TestParamInfo<BadFrameCase>& row) { return std::string(row.param.name); });

// Parsing a well-formed op 7 frame succeeds, because only obs_frame_data checks the op. Its
// message names both the op received and the op wanted.
TEST(ObsFrame, OfAnotherOpIsAFailureNamingBoth) {
  const Json frame = parse_obs_frame(R"({"op":7,"d":{}})", "Identify");
  EXPECT_THAT([&] { (void)obs_frame_data(frame, OBS_OP_IDENTIFIED, "Identify"); },
              ThrowsMessage<ObsFailure>("Identify failed: OBS sent op 7 instead of op 2"));
}

// With a null failure, response_data must return the response's data; otherwise the exact
// ObsFailure message is expected.
struct ResponseCase {
  const char* name;
  const char* response;
  const char* failure;  // nullptr: success
};

class ObsResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ObsResponse, SucceedsOnlyOnATrueResult) {
  const ResponseCase& c = GetParam();
  const Json response = parse_obs_frame(c.response, "SetInputSettings");
  if (c.failure) {
    EXPECT_THAT([&] { (void)response_data(response, "SetInputSettings"); }, ThrowsMessage<ObsFailure>(c.failure));
  } else {
    // A success frame with no responseData yields an empty JSON object.
    EXPECT_EQ(response_data(response, "SetInputSettings"), Json::object());
  }
}

// ResultNotBoolean shows that result 1 is treated like a missing status rather than as true, and
// gives the same "no request status" message.
INSTANTIATE_TEST_SUITE_P(
    Responses, ObsResponse,
    ::testing::Values(
        ResponseCase{"Success", R"({"d":{"requestId":"r","requestStatus":{"code":100,"result":true}},"op":7})",
                     nullptr},
        ResponseCase{"FailedWithComment",
                     R"({"d":{"requestId":"r","requestStatus":{"code":401,"comment":"The field value of `overlay` must be boolean.","result":false}},"op":7})",
                     "SetInputSettings failed with code 401: The field value of `overlay` must be boolean."},
        ResponseCase{"NoStatus", R"({"d":{"requestId":"r"},"op":7})",
                     "SetInputSettings failed: OBS sent no request status"},
        ResponseCase{"ResultNotBoolean", R"({"d":{"requestStatus":{"code":100,"result":1}},"op":7})",
                     "SetInputSettings failed: OBS sent no request status"}),
    [](const ::testing::TestParamInfo<ResponseCase>& row) { return std::string(row.param.name); });

// Without a password, an open Hello gets an Identify with rpcVersion 1, eventSubscriptions 0 and
// no authentication. A Hello that carries authentication fails before any message is built.
TEST(ObsIdentifyMessage, WithoutAPasswordFailsOnlyWhenOneIsAsked) {
  const Json open_hello = {{"rpcVersion", 1}};
  EXPECT_EQ(identify_message(open_hello, "").dump(), R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":0}})");
  const Json locked_hello = {{"authentication", {{"challenge", "c"}, {"salt", "s"}}}, {"rpcVersion", 1}};
  EXPECT_THAT([&] { (void)identify_message(locked_hello, ""); },
              ThrowsMessage<ObsFailure>("OBS asks for a password, but TAMSEL_OBS_PASSWORD is not set"));
}

}  // namespace
}  // namespace tamsel
