/*
 * Checks how each peer's state becomes the short text and tone the status row shows, and how the
 * row shows and times them. Factories such as obs_state, scoring_feed_state and voice_state build
 * a PeerState whose text, tone and change time the parameterised cases compare directly. StatusRow
 * is fed such states per Peer and read back through state_text, changed_text, shown_text and tone.
 * The UtcClock base sets the time zone to UTC so kAt prints as 14:03:27. The row needs the shared
 * QApplication, because reports sent from another thread are applied only when the window thread's
 * event loop runs.
 */
#include "app/status_row.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

#include "app/graphics_line.h"
#include "support/case_name.h"
#include "support/event_wait.h"
#include "test_application.h"
#include "utc_clock.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT_MS;
using namespace std::chrono_literals;

using testing::kAt;
using testing::UtcClock;

// One expected rendering of a state. The name becomes the test's name through CaseName, and each
// state is built at kAt, so every timed text reads 14:03:27.
struct StateCase {
  const char* name;
  PeerState state;
  const char* text;
  PeerTone tone;
};

class PeerStateTexts : public UtcClock, public ::testing::WithParamInterface<StateCase> {};

// Compares the three fields the factory filled in. The changed field must be exactly the moment
// passed in, not the time of the call.
TEST_P(PeerStateTexts, SayTheStateShortly) {
  EXPECT_EQ(GetParam().state.text, GetParam().text);
  EXPECT_EQ(GetParam().state.tone, GetParam().tone);
  EXPECT_EQ(GetParam().state.changed, kAt);
}

// Worked cases: a feed reconnecting after 1200 ms shows "in 2 s", while 5000 ms stays "5 s". The
// relay text uses "connection" for 1 and "connections" for 0 and 2. A graphics page whose update
// has waited 5 s adds that wait and turns the tone to waiting, while 1 s stays good.
INSTANTIATE_TEST_SUITE_P(
    States, PeerStateTexts,
    ::testing::Values(
        StateCase{"ObsConnected", obs_state(ObsLink::connected, kAt), "connected", PeerTone::good},
        StateCase{"ObsUnreachable", obs_state(ObsLink::unreachable, kAt), "unreachable since 14:03:27", PeerTone::fault},
        StateCase{"ObsTimedOut", obs_state(ObsLink::timed_out, kAt), "unreachable since 14:03:27 (timed out)",
                  PeerTone::fault},
        StateCase{"ObsPasswordRefused", obs_state(ObsLink::password_refused, kAt),
                  "refused since 14:03:27: wrong password", PeerTone::fault},
        StateCase{"ObsPasswordMissing", obs_state(ObsLink::password_missing, kAt),
                  "refused since 14:03:27: no password set", PeerTone::fault},
        StateCase{"ObsNotConfigured", obs_state(ObsLink::not_configured, kAt), "not configured", PeerTone::idle},
        StateCase{"FeedStopped", scoring_feed_state(FeedLink::stopped, kAt), "stopped", PeerTone::idle},
        StateCase{"FeedConnecting", scoring_feed_state(FeedLink::connecting, kAt), "connecting", PeerTone::waiting},
        StateCase{"FeedConnected", scoring_feed_state(FeedLink::connected, kAt), "connected", PeerTone::good},
        StateCase{"FeedReconnecting", scoring_feed_state(FeedLink::reconnecting, kAt, 1200ms), "reconnecting in 2 s",
                  PeerTone::waiting},
        StateCase{"FeedReconnectingWholeSeconds", scoring_feed_state(FeedLink::reconnecting, kAt, 5000ms),
                  "reconnecting in 5 s", PeerTone::waiting},
        StateCase{"FeedFailed", scoring_feed_state(FeedLink::failed, kAt), "connection failed", PeerTone::fault},
        StateCase{"FeedDisconnected", scoring_feed_state(FeedLink::disconnected, kAt), "disconnected", PeerTone::fault},
        StateCase{"VoiceOnline", voice_state(VoiceMode::online, kAt), "online voice", PeerTone::good},
        StateCase{"VoiceFallback", voice_state(VoiceMode::local_fallback, kAt), "local fallback since 14:03:27",
                  PeerTone::fault},
        StateCase{"VoiceLocalByChoice", voice_state(VoiceMode::local, kAt), "local voice", PeerTone::good},
        StateCase{"RelayNoConnection", relay_listening_state(0, kAt), "listening, 0 connections", PeerTone::good},
        StateCase{"RelayOneConnection", relay_listening_state(1, kAt), "listening, 1 connection", PeerTone::good},
        StateCase{"RelayTwoConnections", relay_listening_state(2, kAt), "listening, 2 connections", PeerTone::good},
        StateCase{"RelayNotListening", relay_not_listening_state("port 6002 is taken", kAt),
                  "not listening: port 6002 is taken", PeerTone::fault},
        StateCase{"GraphicsNoPage", graphics_pages_state({0, std::nullopt}, kAt), "no page connected", PeerTone::idle},
        StateCase{"GraphicsOnePage", graphics_pages_state({1, 1s}, kAt), "1 page connected", PeerTone::good},
        StateCase{"GraphicsPageBehind", graphics_pages_state({2, 5s}, kAt),
                  "2 pages connected; an update waits 5 s to be painted", PeerTone::waiting},
        StateCase{"GraphicsOff", graphics_off_state(kAt), "off: no host set", PeerTone::idle},
        StateCase{"GraphicsNotListening", graphics_not_listening_state("cannot listen on 127.0.0.1:4460", kAt),
                  "not listening: cannot listen on 127.0.0.1:4460", PeerTone::fault}),
    testing::CaseName());

// app_ is declared before row_, so it is initialised first and the QApplication exists before the
// row is built. Each test gets a fresh row whose every peer starts as changed at kAt.
class StatusRowTest : public UtcClock {
 protected:
  QApplication& app_ = testing::test_application();
  StatusRow row_{kAt};
};

// Before any report, each of the five peers reads "not known yet", with the row's construction
// time as its change.
TEST_F(StatusRowTest, StartsWithEveryPeerNotKnownYet) {
  for (const Peer peer : {Peer::obs, Peer::scoring_feed, Peer::voice, Peer::legacy_relay, Peer::graphics}) {
    EXPECT_EQ(row_.state_text(peer), "not known yet");
    EXPECT_EQ(row_.changed_text(peer), "14:03:27");
  }
}

// A report for one peer leaves the others untouched. The time shown is the state's own changed
// time: kAt plus 60 s reads 14:04:27, and kAt plus 2 s reads 14:03:29.
TEST_F(StatusRowTest, ShowsEachPeerOnItsOwnLineWithTheTimeOfItsChange) {
  row_.show_peer_state(Peer::obs, obs_state(ObsLink::unreachable, kAt + 60s));
  row_.show_peer_state(Peer::voice, voice_state(VoiceMode::online, kAt + 2s));
  EXPECT_EQ(row_.state_text(Peer::obs), "unreachable since 14:04:27");
  EXPECT_EQ(row_.changed_text(Peer::obs), "14:04:27");
  EXPECT_EQ(row_.tone(Peer::obs), PeerTone::fault);
  EXPECT_EQ(row_.state_text(Peer::voice), "online voice");
  EXPECT_EQ(row_.changed_text(Peer::voice), "14:03:29");
  EXPECT_EQ(row_.state_text(Peer::scoring_feed), "not known yet");
}

// A feed that is down says since when, and what to do when it stays away.
TEST_F(StatusRowTest, ShowsAStatesHintBesideIt) {
  // shown_text adds a hint after a colon. For a reconnecting feed, the hint gives the state's
  // changed time as the start of the outage. A connected feed has no hint, so its shown_text
  // equals its state_text.
  row_.show_peer_state(Peer::scoring_feed, scoring_feed_state(FeedLink::reconnecting, kAt, 4s));
  EXPECT_EQ(row_.shown_text(Peer::scoring_feed), "reconnecting in 4 s: down since 14:03:27");
  row_.show_peer_state(Peer::scoring_feed, scoring_feed_state(FeedLink::failed, kAt));
  EXPECT_EQ(row_.state_text(Peer::scoring_feed), "connection failed");
  EXPECT_EQ(row_.shown_text(Peer::scoring_feed), "connection failed: see the status line; press Stop, then Start Listening");
  row_.show_peer_state(Peer::scoring_feed, scoring_feed_state(FeedLink::disconnected, kAt));
  EXPECT_EQ(row_.shown_text(Peer::scoring_feed), "disconnected: press Stop, then Start Listening to connect again");
  row_.show_peer_state(Peer::scoring_feed, scoring_feed_state(FeedLink::connected, kAt));
  EXPECT_EQ(row_.shown_text(Peer::scoring_feed), "connected");
}

struct StatusLineCase {
  const char* name;
  const char* text;
  PeerTone tone;
};

class StatusLineTones : public ::testing::TestWithParam<StatusLineCase> {};

// status_line_tone reads the free text of the status line. Texts that carry an error read as fault
// and the SocketIO disconnect reads as waiting. Everything else, including a simulation step count
// such as "3/20", reads as good.
TEST_P(StatusLineTones, ErrorsAreRedALostConnectionAmberTheRestGreen) {
  EXPECT_EQ(status_line_tone(GetParam().text), GetParam().tone);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StatusLineTones,
    ::testing::Values(StatusLineCase{"Idle", "Idle", PeerTone::good},
                      StatusLineCase{"Connected", "Connected to SocketIO", PeerTone::good},
                      StatusLineCase{"Disconnected", "Disconnected from SocketIO", PeerTone::waiting},
                      StatusLineCase{"SocketIOError", "SocketIO error: Connection refused", PeerTone::fault},
                      StatusLineCase{"SaveError", "Save error: Permission denied", PeerTone::fault},
                      StatusLineCase{"ReInitError", "Re-init error: bad file", PeerTone::fault},
                      StatusLineCase{"SimulationError", "Simulation error: no such file", PeerTone::fault},
                      StatusLineCase{"SimulationStep", "Simulation 3/20", PeerTone::good},
                      StatusLineCase{"Saved", "Settings saved", PeerTone::good}),
    testing::CaseName());

// Six reports are made on a worker thread: five reconnecting ones with retry waits of 1 to 5 s,
// then a connected one. The worker must neither block on them nor apply them itself.
TEST_F(StatusRowTest, ReportsFromAnotherThreadArriveInOrderWithoutWaiting) {
  std::thread owner([this] {
    for (int retry = 1; retry <= 5; ++retry) {
      row_.show_peer_state(Peer::scoring_feed,
                           scoring_feed_state(FeedLink::reconnecting, kAt, std::chrono::seconds(retry)));
    }
    row_.show_peer_state(Peer::scoring_feed, scoring_feed_state(FeedLink::connected, kAt + 9s));
  });
  owner.join();  // returned before the window thread ran a single update
  // None of the reports has been applied yet, so the row still shows its initial state after the
  // join.
  EXPECT_EQ(row_.state_text(Peer::scoring_feed), "not known yet");
  // qWaitFor runs the event loop until the row settles on connected. This holds only if the five
  // reconnecting reports were applied before the last report and none of them overwrote it.
  EXPECT_TRUE(
      QTest::qWaitFor([this] { return row_.state_text(Peer::scoring_feed) == "connected"; }, EVENT_WAIT_LIMIT_MS));
  // The last report's time, kAt plus 9 s, reads 14:03:36.
  EXPECT_EQ(row_.changed_text(Peer::scoring_feed), "14:03:36");
}

}  // namespace
}  // namespace tamsel
