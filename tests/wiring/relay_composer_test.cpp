// Legacy lines on the relay reach the composer on the relay's receiver
// thread; with the real OBS client against the fake OBS, the overlay requests
// arrive in order and the sentences are queued exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "announcer/composer.h"
#include "announcer/composer_fakes.h"
#include "intake/relay_harness.h"
#include "loopback_obs_overlay.h"
#include "peers/fake_obs_server.h"
#include "results/leaderboard.h"
#include "results/start_list.h"
#include "support/case_name.h"
#include "support/hostile_json.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::EndsWith;

// A relay line: the target and the message name joined by '-', a colon, the JSON, and a closing
// newline that ends the line.
const std::string kPassLine =
    "KolbreckANN-pass_data: {\"athleteName\": \"Doe, Jane\", \"passNumber\": 2, \"speed\": 58, \"rope\": \"11.25\", "
    "\"athleteEvent\": \"Slalom\", \"round\": 1, \"athleteDivision\": \"W3\", \"athleteRegion\": \"TX\"}\n";
// The same athlete's score. It carries no division, so W3 comes from the pass before it.
const std::string kScoreLine =
    "KolbreckANN-scoring_score: {\"athleteName\": \"Doe, Jane\", \"passNumber\": 2, \"speed\": 58, \"rope\": "
    "\"11.25\", \"score\": \"3.00 @ 58 / 11.25\", \"athleteEvent\": \"Slalom\", \"round\": 1}\n";
// Its target differs from the other two, yet a sentence is still expected for it.
const std::string kBoatLine =
    "DravenmereANN-boatpath_position: {\"position\": -54.0, \"time\": 3.5, \"athleteEvent\": \"Slalom\"}\n";

// Builds the requestData expected for a text update: Arial at the given size, with overlay false.
Json text_request(const char* input, const std::string& text, int size) {
  return {{"inputName", input},
          {"inputSettings", {{"text", text}, {"font", {{"face", "Arial"}, {"size", size}}}}},
          {"overlay", false}};
}

class RelayToComposer : public ::testing::Test {
 protected:
  // Each test runs inside its own temporary working directory for its whole lifetime.
  TempWorkDir dir_;
};

TEST_F(RelayToComposer, ALegacyLineIsComposedOnTheReceiverThread) {
  RecordingOverlay overlay;
  ComposerOnFakes fakes(overlay);
  Composer& composer = fakes.composer;
  // Declared after fakes, so it is destroyed first, while the composer its handler uses still
  // exists.
  RelayUnderTest relay(zel_tcp_handler(composer));
  LegacyClient client(relay.port());
  ASSERT_TRUE(client.send(kPassLine));
  ASSERT_TRUE(eventually([&] { return fakes.speech.spoken().size() == 1; }));
  const std::string console = fakes.context.console();
  // The speech call came from the relay's receiver thread, not the test thread.
  EXPECT_THAT(fakes.speech.threads(), ElementsAre("ZelLegacyTcpReceiver"));
  EXPECT_THAT(console, ::testing::HasSubstr("PROCESS ZEL [tcp]: pass_data\nTARGET: KolbreckANN\n"));
  // The relay's placeholder name is carried but never spoken.
  EXPECT_THAT(overlay.calls(), ElementsAre("MessageMid/48: Announced Skier: Jane Doe at 36mph 38Off"));
}

TEST_F(RelayToComposer, OverlayRequestsReachObsInOrderAndSentencesAreQueued) {
  FakeObsOptions options;
  options.password = FAKE_OBS_PASSWORD;
  // The fake OBS takes the overlay's password, so the real client can authenticate.
  FakeObsServer obs(options);
  LoopbackObsOverlay overlay(obs.port());
  ComposerOnFakes fakes(overlay);
  Composer& composer = fakes.composer;
  ::testing::internal::CaptureStdout();
  // Two W3 athletes become the running order that closes the expected OBS requests.
  const Json athletes = {{{"athleteName", "Doe, Jane"}}, {{"athleteName", "Roe, Ann"}}};
  composer.on_message(
      Json{{"zel_message", "start_list"}, {"zel_payload", {{"division", "W3"}, {"startlist_athletes", athletes}}}});
  RelayUnderTest relay(zel_tcp_handler(composer));
  LegacyClient client(relay.port());
  for (const std::string& line : {kPassLine, kScoreLine, kBoatLine}) {
    // Each line goes out only after the one before it has been spoken, so the 30-second clock
    // steps separate the three messages.
    fakes.clock.advance(30.0);
    // Waiting for exactly one more sentence per line keeps the OBS requests in the order the lines
    // were sent.
    const std::size_t before = fakes.speech.spoken().size();
    ASSERT_TRUE(client.send(line));
    ASSERT_TRUE(eventually([&] { return fakes.speech.spoken().size() == before + 1; }));
  }
  ::testing::internal::GetCapturedStdout();

  // Every request must be SetInputSettings; only their data is compared.
  std::vector<Json> requests;
  for (const Json& request : obs.requests()) {
    EXPECT_EQ(request["requestType"], "SetInputSettings");
    requests.push_back(request["requestData"]);
  }
  // The pass gives MessageMid. The score gives Top, Board, BoardColor (sized for one row) and
  // Order. The boat line adds no request.
  EXPECT_THAT(requests,
              ElementsAre(text_request("MessageMid", "Announced Skier: Jane Doe at 36mph 38Off", 48),
                          text_request("MessageTop",
                                       "Posted Score: Jane Doe 3.00 @ 58 / 11.25 (for a total score of: 105.0) which "
                                       "is 1st place",
                                       36),
                          text_request("MessageBoard", "Leaderboard (W3):\n1. Doe, Jane - 105.0", 36),
                          Json{{"inputName", "MessageBoardColor"},
                               {"inputSettings", {{"width", 150}, {"height", 50}}},
                               {"overlay", true}},
                          text_request("MessageOrder", "RunningOrder (W3):\n1. Doe, Jane\r\n2. Roe, Ann", 36)));
  EXPECT_THAT(fakes.speech.spoken(),
              ElementsAre("In the next pass, here at Pine Lake will be, Jane Doe in Womens 3 from Texas, on their 2nd "
                          "pass, The speed is 36mph or 58, The rope is at 38Off or 11.25 meters,",
                          "The prior pass Slalom score, here at Pine Lake, for  Jane Doe, on their 2nd pass, was 3.00 "
                          "(for a total score of: 105.0)  buoys,  which is 1st place",
                          "Boat Entering Course here at Pine Lake "));
  EXPECT_THAT(fakes.speech.threads(), Each(std::string("ZelLegacyTcpReceiver")));
  // The cache nests event, then round, then division, then athlete and points; line ends follow
  // the platform.
  EXPECT_EQ(read_file(fakes.context.file("E1_leaderboardCache.json")),
            with_platform_line_ends("{\n    \"Slalom\": {\n        \"1\": {\n            \"W3\": {\n                \"Doe, Jane\": 105.0\n"
            "            }\n        }\n    }\n}"));
}

// Hostile lines between a pass and its score on one connection: nesting too
// deep for any real message is refused like invalid JSON, anything under the
// limit is handled, and the relay stays up for the score that follows.
class RelayHostileLines : public RelayToComposer, public ::testing::WithParamInterface<HostileJson> {};

TEST_P(RelayHostileLines, AreLoggedAndTheScoreAfterThemIsRecorded) {
  const HostileJson& hostile = GetParam();
  RecordingOverlay overlay;
  ComposerOnFakes fakes(overlay);
  Composer& composer = fakes.composer;
  ::testing::internal::CaptureStdout();
  RelayUnderTest relay(zel_tcp_handler(composer));
  LegacyClient client(relay.port());
  ASSERT_TRUE(client.send(kPassLine));
  // Waiting until the pass is handled lets the count below tell the hostile line apart from the
  // score.
  ASSERT_TRUE(eventually([&] { return relay.handled().size() == 1; }));
  // The hostile JSON travels as a boatpath_data message for target "X".
  ASSERT_TRUE(client.send("X-boatpath_data: " + hostile.json + "\n"));
  fakes.clock.advance(30.0);
  ASSERT_TRUE(client.send(kScoreLine));
  // Waits on the leaderboard row rather than on speech. The assertion comes after the capture
  // ends, so a failure still releases stdout.
  const bool recorded = eventually([&] { return fakes.l_board.get_row_count("Slalom", "W3", 1) == 1; });
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(recorded);

  // Pass and score always count; the hostile line counts only when it is not refused.
  EXPECT_EQ(relay.handled().size(), hostile.refused ? 2U : 3U);
  const std::vector<std::string> entries = relay_log_entries();
  std::vector<std::string> refusals;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(refusals),
               [](const std::string& entry) { return entry.starts_with("Failed to parse JSON: "); });
  if (hostile.refused) {
    // A refused line leaves exactly one parse failure, naming the 500-level depth limit.
    EXPECT_THAT(refusals, ElementsAre(EndsWith("nested deeper than 500 levels")));
  } else {
    EXPECT_THAT(refusals, ::testing::IsEmpty());
  }
  // No copy of the hostile line in the log is longer than the log keeps.
  for (const std::string& entry : entries) EXPECT_LE(entry.size(), (std::size_t{64} << 10) + 64);
  // The cache holds only the score, so the hostile line left nothing in it.
  EXPECT_EQ(read_file(fakes.context.file("E1_leaderboardCache.json")),
            with_platform_line_ends("{\n    \"Slalom\": {\n        \"1\": {\n            \"W3\": {\n                \"Doe, Jane\": 105.0\n"
            "            }\n        }\n    }\n}"));
}

// CaseName gives each hostile payload its own test name.
INSTANTIATE_TEST_SUITE_P(Lines, RelayHostileLines, ::testing::ValuesIn(hostile_payloads()),
                         testing::CaseName());

}  // namespace
}  // namespace tamsel::testing
