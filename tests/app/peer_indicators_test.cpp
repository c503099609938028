// The console's indicators driven by the peers themselves: the OBS writer
// against the fake OBS up, hanging, refusing and gone; the speech pipeline
// with an online voice that fails. (The scoring feed's states follow the
// real Socket.IO server in scoring_service_test.)
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/console_reports.h"
#include "app/on_air_preview.h"
#include "app/peer_reports.h"
#include "app/status_row.h"
#include "app/voice_line.h"
#include "core/obs_input_names.h"
#include "output/obs/obs_fixture.h"
#include "output/obs/obs_writer.h"
#include "output/speech/speech_doubles.h"
#include "output/speech/speech_pipeline.h"
#include "support/case_name.h"
#include "support/event_wait.h"
#include "test_application.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT_MS;
using namespace std::chrono_literals;
using testing::ObsHang;

class PeerIndicatorsTest : public ::testing::Test {
 protected:
  PeerIndicatorsTest() { reports_.attach(status_, on_air_); }

  bool shows(Peer peer, const QString& start) {
    return QTest::qWaitFor([&] { return status_.state_text(peer).startsWith(start); }, EVENT_WAIT_LIMIT_MS);
  }

  // An online voice that fails texts starting with "fail", its fallback, a
  // player that fails texts starting with "bad".
  SpeechParts scripted_parts(testing::EventLog& log) const {
    SpeechParts parts;
    parts.engine = std::make_unique<testing::ScriptedEngine>(log, "neural");
    parts.fallback = std::make_unique<testing::ScriptedEngine>(log, "local", "failtoo", "");
    parts.player = std::make_unique<testing::ScriptedPlayer>(log, dir_.path());
    parts.directory = dir_.path();
    parts.lines = log.lines();
    return parts;
  }

  QApplication& app_ = testing::test_application();
  testing::TempWorkDir dir_;
  StatusRow status_;
  OnAirPreview on_air_;
  ConsoleReports reports_;
};

struct ObsIndicatorCase {
  const char* name;
  ObsHang hang;
  const char* input;     // the input the update goes to
  bool server_gone;      // the port refuses connections
  const char* shown;     // the start of the indicator's text
  const char* on_air;    // the preview's state of the input
};

class ObsIndicator : public PeerIndicatorsTest, public ::testing::WithParamInterface<ObsIndicatorCase> {};

TEST_P(ObsIndicator, FollowsTheWriter) {
  const ObsIndicatorCase& c = GetParam();
  auto server = std::make_unique<testing::FakeObsServer>(
      testing::FakeObsOptions{.password = OBS_TEST_PASSWORD, .inputs = {TEXT_SOURCE_EVENT}, .hang = c.hang});
  const ObsConnection connection = impatient(fake_obs_connection(server->port()));
  if (c.server_gone) server.reset();
  ObsWriter writer(connection, ObsRetryDelays{50ms, 200ms});
  writer.set_observer({[this](const ObsUpdate& update, bool confirmed) {
                         reports_.show_sent(update.input, update.text, confirmed);
                       },
                       [this](const ObsStateChange& change) {
                         reports_.show_peer_state(Peer::obs, obs_peer_state(change));
                       }});
  writer.start();
  writer.send_text_to_obs(c.input, "26E123", 36);
  EXPECT_TRUE(shows(Peer::obs, c.shown)) << status_.state_text(Peer::obs).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return on_air_.state_of(c.input) == c.on_air; }, EVENT_WAIT_LIMIT_MS))
      << on_air_.state_of(c.input).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fakes, ObsIndicator,
    ::testing::Values(
        ObsIndicatorCase{"Up", ObsHang::none, TEXT_SOURCE_EVENT, false, "connected", "confirmed"},
        ObsIndicatorCase{"RefusesTheInput", ObsHang::none, TEXT_SOURCE_MID, false, "connected", "not confirmed"},
        ObsIndicatorCase{"Hanging", ObsHang::before_upgrade, TEXT_SOURCE_EVENT, false, "unreachable since ",
                         "not confirmed"},
        ObsIndicatorCase{"Gone", ObsHang::none, TEXT_SOURCE_EVENT, true, "unreachable since ", "not confirmed"}),
    testing::CaseName());

// OBS that goes while there is nothing to send turns the line red from the
// writer's own check of its session: no update is needed.
TEST_F(PeerIndicatorsTest, TheObsLineTurnsRedWhenObsDiesWithNothingToSend) {
  auto server = std::make_unique<testing::FakeObsServer>(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  ObsWriter writer(impatient(fake_obs_connection(server->port())), ObsRetryDelays{.idle_check = 50ms});
  writer.set_observer({{}, [this](const ObsStateChange& change) {
                         reports_.show_peer_state(Peer::obs, obs_peer_state(change));
                       }});
  writer.start();
  writer.send_text_to_obs(TEXT_SOURCE_EVENT, "26E123", 36);
  ASSERT_TRUE(shows(Peer::obs, "connected"));
  server.reset();
  EXPECT_TRUE(shows(Peer::obs, "unreachable since ")) << status_.state_text(Peer::obs).toStdString();
  EXPECT_EQ(status_.tone(Peer::obs), PeerTone::fault);
}

TEST_F(PeerIndicatorsTest, TheVoiceIndicatorShowsTheFallbackWhenTheOnlineVoiceFails) {
  testing::EventLog log;
  SpeechPipeline pipeline(scripted_parts(log));
  pipeline.set_voice_observer(
      [this](const VoiceState& state) { reports_.show_peer_state(Peer::voice, voice_peer_state(state, false)); });
  reports_.show_peer_state(Peer::voice, voice_peer_state(pipeline.voice_state(), false));
  EXPECT_TRUE(shows(Peer::voice, "online voice"));
  pipeline.speak("fail Jane Doe scored 2.5");
  EXPECT_TRUE(shows(Peer::voice, "local fallback since "));
}

// A sound that cannot be played turns the voice line red with the reason,
// until a sound plays again; the fallback says why the online voice is set aside.
TEST_F(PeerIndicatorsTest, TheVoiceIndicatorShowsAFailingSoundOutputAndWhyTheFallbackSpeaks) {
  testing::EventLog log;
  SpeechPipeline pipeline(scripted_parts(log));
  VoiceLine voice_line(reports_, false);
  pipeline.set_voice_observer([&voice_line](const VoiceState& state) { voice_line.show_voice(state); });
  pipeline.set_output_observer([&voice_line](const std::string& failure) { voice_line.show_output(failure); });
  voice_line.show_voice(pipeline.voice_state());

  pipeline.speak("bad Jane Doe scored 2.5");
  EXPECT_TRUE(shows(Peer::voice, "sound output failed: cannot play"));
  EXPECT_EQ(status_.tone(Peer::voice), PeerTone::fault);
  pipeline.speak("Jane Doe scored 2.5");
  EXPECT_TRUE(shows(Peer::voice, "online voice"));
  pipeline.speak("fail Jane Doe scored 2.5");
  EXPECT_TRUE(shows(Peer::voice, "local fallback since "));
  EXPECT_THAT(status_.shown_text(Peer::voice).toStdString(), ::testing::HasSubstr(": the online voice failed: "));
}

}  // namespace
}  // namespace tamsel
