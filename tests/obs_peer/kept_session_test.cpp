// The OBS writer's one kept session against the real OBS Studio of
// tests/peers/obs/run-obs-peer.sh: what OBS's own log says of it, the look an
// operator set kept or reset, a batch with an input OBS does not know, OBS
// stopped (a hung OBS) and killed. OBS_PEER_LOG names OBS's log, OBS_PEER_PID
// its process; the killing test runs only with OBS_PEER_MAY_KILL=1, as the
// last of a run (scripts/test.sh runs it on its own).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "obs_peer_address.h"
#include "output/obs/obs_client.h"
#include "output/obs/obs_writer.h"
#include "support/event_wait.h"
#include "support/temp_work_dir.h"
#include "support/waitable_texts.h"

namespace tamsel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// How many WebSocket sessions OBS has seen opened so far.
std::size_t sessions_in_obs_log() {
  // An unset OBS_PEER_LOG gives "", the stream then fails to open, and the count is 0.
  std::ifstream log(peer_setting("OBS_PEER_LOG"));
  std::size_t sessions = 0;
  for (std::string line; std::getline(log, line);) {
    // The log covers OBS's whole run, so the count includes earlier tests' sessions; callers
    // compare a count taken before with one taken after.
    if (line.find("[WebSocketServer::onOpen] New WebSocket client has connected") != std::string::npos) ++sessions;
  }
  return sessions;
}

Json input_settings(const std::string& input) {
  return obs_request(peer_obs(), "GetInputSettings", {{"inputName", input}}).at("inputSettings");
}

void signal_obs(int signal) { ::kill(static_cast<pid_t>(std::atoi(peer_setting("OBS_PEER_PID").c_str())), signal); }

class RealObsSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (peer_setting("OBS_PEER_HOST").empty()) GTEST_SKIP() << NO_PEER;
  }

  // The observer is set before start(), so the records hold every report the writer makes once
  // started.
  std::unique_ptr<ObsWriter> writer(ObsConnection connection = peer_obs()) {
    auto made = std::make_unique<ObsWriter>(std::move(connection));
    made->set_observer({[this](const ObsUpdate& update, bool confirmed) {
                          // Each reported update becomes one text such as "MessageMid: Before
                          // confirmed", which the tests wait for or list in order.
                          sent_.add(update.input + ": " + update.text + (confirmed ? " confirmed" : " not confirmed"));
                        },
                        [this](const ObsStateChange& change) {
                          // Both arrays are indexed by the integer value of the state and failure
                          // enums, so their order follows those enums; state 1 with failure 1
                          // gives "unreachable (timed out)".
                          const char* names[] = {"connected", "unreachable", "not configured", "refused"};
                          const char* kinds[] = {"", " (timed out)", " (wrong password)", " (no password)"};
                          states_.add(std::string(names[static_cast<int>(change.state)]) +
                                      kinds[static_cast<int>(change.failure)]);
                        }});
    made->start();
    return made;
  }

  TempWorkDir dir_;
  // sent_ holds one text per reported update, states_ one per state change, each in the order
  // reported.
  WaitableTexts sent_;
  WaitableTexts states_;
};

TEST_F(RealObsSession, OneSessionLivesThroughFiveHundredUpdatesAndAMinuteOfIdle) {
  const std::size_t before = sessions_in_obs_log();
  const std::unique_ptr<ObsWriter> obs_writer = writer();
  // Each update waits for the writer to go idle before the next one, so the 500 updates go out one
  // at a time.
  for (int update = 0; update < 500; ++update) {
    obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "Skier " + std::to_string(update), 48);
    ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  }
  // A minute of checks on the session, every 3 seconds as in the program.
  std::this_thread::sleep_for(60s);
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "After the idle", 48);
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  // Exactly one new session in OBS's log across 501 updates and the idle minute means the writer
  // never reconnected.
  EXPECT_EQ(sessions_in_obs_log() - before, 1u);
  EXPECT_EQ(input_settings(TEXT_SOURCE_MID).value("text", ""), "After the idle");
  EXPECT_THAT(states_.all(), ElementsAre("connected"));
  // 500 updates in the loop plus "After the idle" give 501 reports.
  EXPECT_EQ(sent_.all().size(), 501u);
  // The writer's log, read by relative path in the temporary working directory, stays empty when
  // nothing failed.
  EXPECT_EQ(testing::read_file("announcerLog.txt"), "");
}

struct LookCase {
  const char* name;
  bool keep_input_style;
};

class RealObsLook : public RealObsSession, public ::testing::WithParamInterface<LookCase> {};

// An operator's colour and font style on "MessageTop", then two updates.
TEST_P(RealObsLook, IsKeptOnlyWhenAskedFor) {
  const Json by_hand_font = {{"face", "DejaVu Sans"}, {"size", 20}, {"style", "Bold"}, {"flags", 1}};
  obs_request(peer_obs(), "SetInputSettings",
              {{"inputName", TEXT_SOURCE_BOT},
               {"inputSettings", {{"color1", 4278190335LL}, {"font", by_hand_font}}},
               {"overlay", true}});
  ObsConnection connection = peer_obs();
  // The look an operator set is kept only when keep_input_style is true; the rest of the
  // connection is the peer's.
  connection.keep_input_style = GetParam().keep_input_style;
  const std::unique_ptr<ObsWriter> obs_writer = writer(connection);
  // Two updates, so the second checks that the look also survives a write made after the writer's
  // first one.
  for (const char* score : {"Score 1", "Score 2"}) {
    obs_writer->send_text_to_obs(TEXT_SOURCE_BOT, score, 36);
    ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  }
  const Json settings = input_settings(TEXT_SOURCE_BOT);
  EXPECT_EQ(settings.value("text", ""), "Score 2");
  if (GetParam().keep_input_style) {
    EXPECT_EQ(settings.value("color1", Json()), 4278190335LL) << settings.dump();
    // OBS answers with its keys in alphabetical order.
    EXPECT_EQ(settings.at("font"), Json({{"face", "DejaVu Sans"}, {"flags", 1}, {"size", 36}, {"style", "Bold"}}));
  } else {
    EXPECT_FALSE(settings.contains("color1")) << settings.dump();
    // Without keep_input_style the font becomes Arial at the requested size, and the hand-set
    // colour is gone.
    EXPECT_EQ(settings.at("font"), Json({{"face", "Arial"}, {"size", 36}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, RealObsLook,
                         ::testing::Values(LookCase{"ResetByDefault", false}, LookCase{"KeptWithKeepInputStyle", true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RealObsSession, ABatchWithAnInputObsDoesNotKnowAppliesTheOthers) {
  const std::unique_ptr<ObsWriter> obs_writer = writer();
  // One batch of four updates, the second naming an input OBS lacks; the test checks that the
  // others still apply.
  obs_writer->hand_message({ObsUpdate::text_update(TEXT_SOURCE_BOT, "Batch score", 36),
                            ObsUpdate::text_update("NoSuchInput", "Lost", 36),
                            ObsUpdate::background_update(TEXT_SOURCE_BOARD_COLOR, 4),
                            ObsUpdate::text_update(TEXT_SOURCE_ORDER, "Batch order", 36)});
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  // The unknown input is reported not confirmed while the three around it are confirmed, in batch
  // order; a background update carries no text, hence the two spaces.
  EXPECT_THAT(sent_.all(), ElementsAre("MessageTop: Batch score confirmed", "NoSuchInput: Lost not confirmed",
                                       "MessageBoardColor:  confirmed", "MessageOrder: Batch order confirmed"));
  EXPECT_EQ(input_settings(TEXT_SOURCE_BOT).value("text", ""), "Batch score");
  // A background update for 4 rows gives height 110, consistent with the resize test's 0 rows to
  // 30 and 3 rows to 90, that is 30 + 20 per row.
  EXPECT_EQ(input_settings(TEXT_SOURCE_BOARD_COLOR).value("height", 0), 110);
  EXPECT_EQ(input_settings(TEXT_SOURCE_ORDER).value("text", ""), "Batch order");
  EXPECT_THAT(testing::read_file("announcerLog.txt"),
              ::testing::EndsWith(": OBS text failed NoSuchInput: SetInputSettings failed with code 600: No source "
                                  "was found by the name of `NoSuchInput`.\n"));
}

TEST_F(RealObsSession, AStoppedObsIsUnreachableWithoutAnUpdateAndShowsTheNewestTextOnceItGoesOn) {
  const std::unique_ptr<ObsWriter> obs_writer = writer();
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "Before", 48);
  ASSERT_TRUE(sent_.wait_for("MessageMid: Before confirmed"));
  // SIGSTOP freezes OBS without closing its socket, so the writer learns of it only from an
  // unanswered check, reported as timed out.
  signal_obs(SIGSTOP);
  // The wait's result is kept rather than asserted, so SIGCONT is always sent before any ASSERT
  // can return and leave OBS stopped for later tests.
  const bool seen = states_.wait_for("unreachable (timed out)");
  // Both texts are sent while OBS is stopped; only the newest must show once it goes on.
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "While stopped", 48);
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "Newest", 48);
  signal_obs(SIGCONT);
  ASSERT_TRUE(seen) << ::testing::PrintToString(states_.all());
  ASSERT_TRUE(sent_.wait_for("MessageMid: Newest confirmed"));
  EXPECT_EQ(input_settings(TEXT_SOURCE_MID).value("text", ""), "Newest");
  EXPECT_THAT(states_.all(), ElementsAre("connected", "unreachable (timed out)", "connected"));
}

TEST_F(RealObsSession, KilledWhileIdleIsUnreachableWithoutAnUpdate) {
  // SIGKILL ends OBS for the rest of the run, so this test runs only when asked for.
  if (peer_setting("OBS_PEER_MAY_KILL") != "1") GTEST_SKIP() << "kills OBS: runs only with OBS_PEER_MAY_KILL=1";
  const std::unique_ptr<ObsWriter> obs_writer = writer();
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "Before", 48);
  ASSERT_TRUE(sent_.wait_for("MessageMid: Before confirmed"));
  signal_obs(SIGKILL);
  EXPECT_TRUE(states_.wait_for("unreachable")) << ::testing::PrintToString(states_.all());
  EXPECT_THAT(testing::read_file("announcerLog.txt"), ::testing::HasSubstr(": OBS unreachable: "));
}

}  // namespace
}  // namespace tamsel::testing
