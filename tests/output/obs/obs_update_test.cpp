/*
 * Tests successful calls of send_text_to_obs and resize_leaderboard_background against a
 * FakeObsServer. Each call must send exactly Identify and one SetInputSettings frame, matching the
 * expected text byte for byte. It must also ask for the obswebsocket.json subprotocol, close with
 * code 1000, print one console line and leave the log empty. Further cases check the Identify
 * frame with and without a server password, server quirks that must not spoil the update, and two
 * threads calling at once.
 */
#include "output/obs/obs_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "output/obs/obs_fixture.h"

namespace tamsel {
namespace {

using testing::FakeObsOptions;
using testing::FakeObsServer;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The request frame exactly as it must go on the wire, for the id the client chose.
std::string request_frame(const Json& received, const std::string& request_data) {
  // The client picks the requestId, so the expected frame takes it from what the server received;
  // at() throws when the key is missing, which fails the test.
  const std::string id = received.at("requestId").get<std::string>();
  // Built as text rather than as Json, so key order and escaping are checked exactly as they go on
  // the wire.
  return R"({"op":6,"d":{"requestType":"SetInputSettings","requestId":")" + id + R"(","requestData":)" +
         request_data + "}}";
}

// Each test gets its own fake OBS that wants the test password, plus a connection to its port.
// Members initialise in declaration order, so server_ exists before connection_ reads its port.
class ObsOverlay : public ObsCallTest {
 protected:
  FakeObsServer server_{FakeObsOptions{.password = OBS_TEST_PASSWORD}};
  ObsConnection connection_ = fake_obs_connection(server_.port());

  void expect_one_request(const std::string& request_data) {
    const std::vector<std::string> frames = server_.received();
    // Frame 0 is Identify and frame 1 is the request; the text after << names what was expected if
    // the count differs.
    ASSERT_EQ(frames.size(), 2u) << "Identify and one request";
    EXPECT_EQ(frames[1], request_frame(server_.requests().at(0), request_data));
    EXPECT_THAT(server_.subprotocols(), ElementsAre("obswebsocket.json"));
    EXPECT_THAT(server_.client_close_codes(), ElementsAre(1000));
  }
};

struct TextCase {
  const char* name;
  const char* source;
  std::string text;
  // Empty means the call is made without a font size, to test the default.
  std::optional<int> font_size;
  const char* request_data;
};

class TextUpdate : public ObsOverlay, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextUpdate, ReplacesTheInputsSettingsAndPrintsTheWholeText) {
  const TextCase& c = GetParam();
  const CallOutput output = run([&] {
    if (c.font_size) {
      send_text_to_obs(connection_, c.source, c.text, *c.font_size);
    } else {
      send_text_to_obs(connection_, c.source, c.text);
    }
  });
  expect_one_request(c.request_data);
  // The whole text, line breaks included, is printed after the input name.
  EXPECT_EQ(output.console, "OBS " + std::string(c.source) + ": " + c.text + "\n");
  EXPECT_EQ(output.log, "");
}

// The request data shows several things: texts go as raw UTF-8 with only JSON escapes (\n, \", \t,
// \\), the face is Arial, text updates carry overlay false, and a call without a size uses 64.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextUpdate,
    ::testing::Values(
        TextCase{"EventId", TEXT_SOURCE_EVENT, "E2024-07", 36,
                 R"({"inputName":"MessageEvent","inputSettings":{"text":"E2024-07","font":{"face":"Arial","size":36}},"overlay":false})"},
        TextCase{"EmptyTextBlanks", TEXT_SOURCE_MID, "", 48,
                 R"({"inputName":"MessageMid","inputSettings":{"text":"","font":{"face":"Arial","size":48}},"overlay":false})"},
        TextCase{"LineBreaksAndNonAsciiGoAsRawUtf8", TEXT_SOURCE_BOARD,
                 "Open Women\n1 Zoë Núñez 3.00 @ 58 / 11.25\n2 \"Kai\" 🎿\t\\", 36,
                 R"({"inputName":"MessageBoard","inputSettings":{"text":"Open Women\n1 Zoë Núñez 3.00 @ 58 / 11.25\n2 \"Kai\" 🎿\t\\","font":{"face":"Arial","size":36}},"overlay":false})"},
        TextCase{"DefaultFontSize", TEXT_SOURCE_BOT, "Score 2.5", std::nullopt,
                 R"({"inputName":"MessageTop","inputSettings":{"text":"Score 2.5","font":{"face":"Arial","size":64}},"overlay":false})"}),
    RowName());

struct ResizeCase {
  int row_count;
  const char* request_data;
  const char* console;
};

class BackgroundResize : public ObsOverlay, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(BackgroundResize, KeepsTheColourAndChangesOnlyTheSize) {
  const ResizeCase& c = GetParam();
  const CallOutput output = run([&] { resize_leaderboard_background(connection_, TEXT_SOURCE_BOARD_COLOR, c.row_count); });
  expect_one_request(c.request_data);
  EXPECT_EQ(output.console, c.console);
  EXPECT_EQ(output.log, "");
}

// The width stays 150 and the height is 30 plus 20 per row: 0 rows give 30, 3 give 30 + 60 = 90,
// and 12 give 30 + 240 = 270. Background updates carry overlay true.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackgroundResize,
    ::testing::Values(
        ResizeCase{0, R"({"inputName":"MessageBoardColor","inputSettings":{"width":150,"height":30},"overlay":true})",
                   "OBS MessageBoardColor: 150 x 30\n"},
        ResizeCase{3, R"({"inputName":"MessageBoardColor","inputSettings":{"width":150,"height":90},"overlay":true})",
                   "OBS MessageBoardColor: 150 x 90\n"},
        ResizeCase{12, R"({"inputName":"MessageBoardColor","inputSettings":{"width":150,"height":270},"overlay":true})",
                   "OBS MessageBoardColor: 150 x 270\n"}));

using ObsIdentify = ObsCallTest;

// For each server password, the Identify frame must be rpcVersion 1 and eventSubscriptions 0, plus
// an authentication field only when the server has a password.
TEST_F(ObsIdentify, SubscribesToNoEventsAndAuthenticatesOnlyWhenAsked) {
  // Each element is copied into a std::string so that FakeObsOptions gets a string for either
  // literal.
  for (const std::string password : {"", OBS_TEST_PASSWORD}) {
    FakeObsServer server(FakeObsOptions{.password = password});
    // The client has a password either way; a server that asks for none gets none.
    run([&] { send_text_to_obs(fake_obs_connection(server.port()), TEXT_SOURCE_MID, "x", 48); });
    const Json identify = Json::parse(server.received().at(0));
    Json expected = {{"op", 1}, {"d", {{"rpcVersion", 1}, {"eventSubscriptions", 0}}}};
    // The answer is taken from the frame itself, since its value is checked by the authentication
    // tests. If the field were missing, value() gives "", which would still fail the comparison.
    if (!password.empty()) expected["d"]["authentication"] = identify["d"].value("authentication", "");
    EXPECT_EQ(identify.dump(), expected.dump()) << "server password '" << password << "'";
    // Exactly one request reaches the server, whether or not it asked for a password.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

struct QuirkCase {
  const char* name;
  FakeObsOptions options;
};

class ServerQuirk : public ObsCallTest, public ::testing::WithParamInterface<QuirkCase> {};

// A quirk may only delay the update: the console shows the single success line and the log stays
// empty.
TEST_P(ServerQuirk, StillEndsInOneSuccessfulUpdate) {
  FakeObsServer server(GetParam().options);
  const CallOutput output = run([&] { send_text_to_obs(fake_obs_connection(server.port()), TEXT_SOURCE_MID, "Jane", 48); });
  EXPECT_EQ(output.console, "OBS MessageMid: Jane\n");
  EXPECT_EQ(output.log, "");
}

// In ForeignFramesBeforeTheResponse, success means the client did not take the other request's
// failed response as its own.
INSTANTIATE_TEST_SUITE_P(
    Quirks, ServerQuirk,
    ::testing::Values(
        // An event and another request's failed response arrive before ours.
        QuirkCase{"ForeignFramesBeforeTheResponse",
                  FakeObsOptions{.password = OBS_TEST_PASSWORD, .noise_before_response = true}},
        QuirkCase{"SlowResponseWithinTheTimeOut",
                  FakeObsOptions{.password = OBS_TEST_PASSWORD, .response_delay = std::chrono::milliseconds(200)}}),
    RowName());

// Both threads share one ObsConnection value. The server sees two requests in either order and two
// closes with code 1000, one for each call's own session.
TEST_F(ObsOverlay, CallsOnSeveralThreadsEachUseTheirOwnConnection) {
  const CallOutput output = run([&] {
    std::thread other([&] { send_text_to_obs(connection_, TEXT_SOURCE_BOARD, "board", 36); });
    send_text_to_obs(connection_, TEXT_SOURCE_ORDER, "order", 36);
    other.join();
  });
  std::vector<std::string> inputs;
  // Inputs are gathered by name and compared unordered, because the threads' order is not fixed.
  for (const Json& request : server_.requests()) inputs.push_back(request["requestData"]["inputName"]);
  EXPECT_THAT(inputs, UnorderedElementsAre("MessageBoard", "MessageOrder"));
  EXPECT_THAT(server_.client_close_codes(), ElementsAre(1000, 1000));
  EXPECT_THAT(output.console, ::testing::HasSubstr("OBS MessageBoard: board\n"));
  EXPECT_THAT(output.console, ::testing::HasSubstr("OBS MessageOrder: order\n"));
}

}  // namespace
}  // namespace tamsel
