/*
 * Tests for how the operator console turns peer and on-air reports into text, using a fixed UTC
 * clock so that kAt reads as 14:03:27. ConsoleReports is fed from worker threads, first before and
 * then after it is attached to a StatusRow and an OnAirPreview, to check what it holds and what it
 * forwards. Parameterised suites check the text that obs_peer_state, voice_peer_state and
 * relay_peer_state build for each state. VoiceLine is driven through a RecordingBoard that keeps
 * only the voice peer's states, so the last shown state can be checked after each call.
 */
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "app/console_reports.h"
#include "app/on_air_preview.h"
#include "app/peer_reports.h"
#include "app/status_row.h"
#include "app/voice_line.h"
#include "core/obs_input_names.h"
#include "core/program_settings.h"
#include "output/obs/obs_writer.h"
#include "output/speech/voice_cooldown.h"
#include "output/speech/voice_settings.h"
#include "support/case_name.h"
#include "support/event_wait.h"
#include "support/temp_work_dir.h"
#include "test_application.h"
#include "utc_clock.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT_MS;
using namespace std::chrono_literals;

using testing::kAt;
using testing::UtcClock;

// The fixture builds the widgets on the shared test application, so Qt objects exist before any
// report arrives; StatusRow starts from kAt.
class ConsoleReportsTest : public UtcClock {
 protected:
  QApplication& app_ = testing::test_application();
  StatusRow status_{kAt};
  OnAirPreview on_air_;
  ConsoleReports reports_;
};

// Reports made before attach must survive, keeping only the newest per peer and per input; reports
// made after attach arrive asynchronously, so they are polled for.
TEST_F(ConsoleReportsTest, KeepsTheLastReportOfEachPeerAndInputUntilTheWindowIsThere) {
  // The reports come from a separate thread, as they would from the writers, and the thread is
  // joined before attach so that all of them are made first.
  std::thread start_up([this] {
    reports_.show_peer_state(Peer::obs, obs_state(ObsLink::unreachable, kAt));
    reports_.show_peer_state(Peer::obs, obs_state(ObsLink::connected, kAt + 5s));
    reports_.show_peer_state(Peer::legacy_relay, relay_listening_state(0, kAt + 1s));
    reports_.show_sent(TEXT_SOURCE_EVENT, "Old event", false);
    reports_.show_sent(TEXT_SOURCE_EVENT, "26E123", true);
    reports_.show_sent(TEXT_SOURCE_MID, "", false);
  });
  start_up.join();

  reports_.attach(status_, on_air_);
  EXPECT_EQ(status_.state_text(Peer::obs), "connected");
  // The connected report at kAt + 5s replaced the earlier unreachable one, so the change time is
  // 14:03:27 plus 5s, which is 14:03:32.
  EXPECT_EQ(status_.changed_text(Peer::obs), "14:03:32");
  EXPECT_EQ(status_.state_text(Peer::legacy_relay), "listening, 0 connections");
  // scoring_feed was never reported, so its row keeps its initial text.
  EXPECT_EQ(status_.state_text(Peer::scoring_feed), "not known yet");
  EXPECT_EQ(on_air_.text_of(TEXT_SOURCE_EVENT), "26E123");
  EXPECT_EQ(on_air_.state_of(TEXT_SOURCE_EVENT), "confirmed");
  // The empty, unconfirmed send to TEXT_SOURCE_MID is still kept and shown as not confirmed.
  EXPECT_EQ(on_air_.state_of(TEXT_SOURCE_MID), "not confirmed");

  // After attach, new reports from another thread must still reach the widgets.
  std::thread later([this] {
    reports_.show_peer_state(Peer::legacy_relay, relay_listening_state(1, kAt + 9s));
    reports_.show_sent(TEXT_SOURCE_MID, "Announced Skier: Jane Doe", true);
  });
  later.join();
  // qWaitFor runs the event loop until the condition holds or the limit passes, which lets a
  // report queued from the other thread be delivered.
  EXPECT_TRUE(QTest::qWaitFor([this] { return on_air_.text_of(TEXT_SOURCE_MID) == "Announced Skier: Jane Doe"; },
                              EVENT_WAIT_LIMIT_MS));
  // With one connection the text uses the singular, unlike "0 connections" before.
  EXPECT_TRUE(QTest::qWaitFor([this] { return status_.state_text(Peer::legacy_relay) == "listening, 1 connection"; },
                              EVENT_WAIT_LIMIT_MS));
}

struct ObsCase {
  const char* name;
  ObsState state;
  const char* text;
  // Only the timed-out and password cases override the failure kind; for the rest it stays
  // unreachable, and for connected and not_configured it has no effect on the text.
  ObsFailureKind failure = ObsFailureKind::unreachable;
};

class ObsPeerStates : public UtcClock, public ::testing::WithParamInterface<ObsCase> {};

TEST_P(ObsPeerStates, SayTheWritersStateWithItsTime) {
  // Each case passes the same reason "refused" and time kAt, so only the state and the failure
  // kind differ between the expected texts.
  const PeerState state = obs_peer_state(ObsStateChange{GetParam().state, kAt, "refused", GetParam().failure});
  EXPECT_EQ(state.text, GetParam().text);
  EXPECT_EQ(state.changed, kAt);
}

INSTANTIATE_TEST_SUITE_P(Console, ObsPeerStates,
                         ::testing::Values(ObsCase{"Connected", ObsState::connected, "connected"},
                                           ObsCase{"Unreachable", ObsState::unreachable, "unreachable since 14:03:27"},
                                           ObsCase{"NotConfigured", ObsState::not_configured, "not configured"},
                                           ObsCase{"TimedOut", ObsState::unreachable, "unreachable since 14:03:27 (timed out)",
                                                   ObsFailureKind::timed_out},
                                           ObsCase{"WrongPassword", ObsState::refused, "refused since 14:03:27: wrong password",
                                                   ObsFailureKind::password_refused},
                                           ObsCase{"NoPassword", ObsState::refused, "refused since 14:03:27: no password set",
                                                   ObsFailureKind::password_missing}),
                         testing::CaseName());

// online says whether the online voice is up, and local_chosen whether the operator picked the
// local voice.
struct VoiceCase {
  const char* name;
  bool online;
  bool local_chosen;
  const char* text;
};

class VoicePeerStates : public UtcClock, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(VoicePeerStates, SayWhichVoiceSpeaksAndSinceWhen) {
  // When local is chosen the text names the local voice even though online is true.
  const PeerState state = voice_peer_state(VoiceState{GetParam().online, kAt}, GetParam().local_chosen);
  EXPECT_EQ(state.text, GetParam().text);
  EXPECT_EQ(state.changed, kAt);
}

INSTANTIATE_TEST_SUITE_P(Console, VoicePeerStates,
                         ::testing::Values(VoiceCase{"Online", true, false, "online voice"},
                                           VoiceCase{"Fallback", false, false, "local fallback since 14:03:27"},
                                           VoiceCase{"LocalChosen", true, true, "local voice"}),
                         testing::CaseName());

// The ListenState literals read as listening flag, connection count and the reason for not
// listening.
struct RelayCase {
  const char* name;
  SocketIORelayServer::ListenState state;
  const char* text;
};

class RelayPeerStates : public ::testing::TestWithParam<RelayCase> {};

TEST_P(RelayPeerStates, SayWhetherTheRelayListensAndWhy) {
  EXPECT_EQ(relay_peer_state(GetParam().state, kAt).text, GetParam().text);
}

// The reason string appears only when the relay is not listening; with listening true and an empty
// reason, the text gives the count.
INSTANTIATE_TEST_SUITE_P(
    Console, RelayPeerStates,
    ::testing::Values(RelayCase{"NotStarted", {false, 0, "not started"}, "not listening: not started"},
                      RelayCase{"Listening", {true, 2, ""}, "listening, 2 connections"},
                      RelayCase{"PortTaken", {false, 0, "Address already in use"},
                                "not listening: Address already in use"}),
    testing::CaseName());

// Records only voice peer states, so shown.back() is always the voice line's latest output.
class RecordingBoard final : public PeerStatusBoard {
 public:
  void show_peer_state(Peer peer, const PeerState& state) override {
    if (peer == Peer::voice) shown.push_back(state);
  }
  std::vector<PeerState> shown;
};

// The voice line: a sound output that fails, red until a sound plays; a
// misspelt engine in the settings, red beside the voice that speaks instead.
class VoiceLineTest : public UtcClock {};

TEST_F(VoiceLineTest, ShowsAFailingOutputAndAMisspeltEngine) {
  RecordingBoard board;
  // Constructed with local not chosen and a settings fault message that becomes the hint.
  VoiceLine line(board, false, "Speech engine 'locl' in tamselSettings.json is not one of 'neural', 'cloud', 'local'; using 'neural'");
  line.show_voice(VoiceState{true, kAt});
  ASSERT_FALSE(board.shown.empty());
  EXPECT_EQ(board.shown.back().text, "online voice");
  EXPECT_EQ(board.shown.back().tone, PeerTone::fault);
  EXPECT_THAT(board.shown.back().hint, ::testing::HasSubstr("'locl'"));
  // Choosing the voice again clears the settings fault, and the tone turns good.
  line.choose_local(false);
  EXPECT_EQ(board.shown.back().tone, PeerTone::good);
  // An output failure takes over the text and the fault tone.
  line.show_output("out123 cannot open the module 'nosuchmodule'");
  EXPECT_EQ(board.shown.back().text, "sound output failed: out123 cannot open the module 'nosuchmodule'");
  EXPECT_EQ(board.shown.back().tone, PeerTone::fault);
  // A voice change while the output is failing leaves the failure text in place.
  line.show_voice(VoiceState{false, kAt, "the service refused"});
  EXPECT_EQ(board.shown.back().text, "sound output failed: out123 cannot open the module 'nosuchmodule'");
  // An empty message clears the output failure, and the held voice state shows with its reason as
  // the hint.
  line.show_output("");
  EXPECT_EQ(board.shown.back().text, "local fallback since 14:03:27");
  EXPECT_EQ(board.shown.back().hint, "the online voice failed: the service refused");
}

// Start-up's voice line with a settings file that cannot be read: the local
// voice, and the reason beside it, where the operator looks.
TEST_F(VoiceLineTest, AnUnreadableSettingsFileShowsTheLocalVoiceAndWhy) {
  testing::TempWorkDir dir;
  // An embedded NUL before the closing brace makes the file unreadable as a JSON object.
  testing::write_file("tamselSettings.json", std::string("{\"speech\": {\"engine\": \"neural\"}") + '\0' + "}");
  ::testing::internal::CaptureStdout();
  // Whatever the read prints is captured and then dropped, keeping the test output quiet.
  const ProgramSettings read = ProgramSettings::read("tamselSettings.json");
  ::testing::internal::GetCapturedStdout();
  // A file that cannot be read leaves the engine at LOCAL_ENGINE, as the assertion requires.
  const SpeechSettings speech = read_speech_settings(read);
  ASSERT_EQ(speech.engine, LOCAL_ENGINE);
  RecordingBoard board;
  // The read's fault text is passed as the hint, and the local choice follows from the engine.
  VoiceLine line(board, speech.engine == LOCAL_ENGINE, read.fault());
  line.show_voice(VoiceState{true, kAt});
  ASSERT_FALSE(board.shown.empty());
  EXPECT_EQ(board.shown.back().text, "local voice");
  // Even though the local voice speaks, the fault tone stays because the settings could not be
  // read.
  EXPECT_EQ(board.shown.back().tone, PeerTone::fault);
  EXPECT_THAT(board.shown.back().hint, ::testing::StartsWith("Settings file tamselSettings.json does not hold a JSON "
                                                             "object"));
}

}  // namespace
}  // namespace tamsel
