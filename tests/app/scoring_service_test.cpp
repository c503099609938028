// Listening to the scoring service end to end: the real Socket.IO client with
// the program's handlers and the composer, against a real Socket.IO v4 server
// (Node, over TLS with a certificate authority made by the test), its
// endpoint read from the settings file of the working directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "announcer/composer_fixture.h"
#include "app/obs_overlay.h"
#include "app/scoring_service_connection.h"
#include "app/scoring_service_listener.h"
#include "core/program_settings.h"
#include "intake/socketio_client.h"
#include "intake/socketio_endpoint.h"
#include "output/obs/obs_writer.h"
#include "peers/fake_obs_server.h"
#include "peers/socketio_node_server.h"
#include "support/case_name.h"
#include "support/temp_work_dir.h"
#include "support/test_certificates.h"
#include "support/waitable_texts.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::WaitableTexts;
using Texts = WaitableTexts::Texts;

// The window's two lines; the composer and the listener both set the last-event line.
class RecordingWindow final : public LastEventLine {
 public:
  void set_last_event(const std::string& text) override { last_event.add(text); }
  WaitableTexts status;
  WaitableTexts last_event;
};

SocketIoOptions quick_reconnection() {
  SocketIoOptions options;
  options.reconnect = {20ms, 200ms, 0.5};
  return options;
}

constexpr const char* kConnected = "Connected to SocketIO";
constexpr const char* kDisconnected = "Disconnected from SocketIO";
constexpr const char* kStopped = "SocketIO stopped";
// The event after the event under test: once its handler has set the last-event
// line, its last step, the event under test has been handled too.
constexpr const char* kMarker = "boat_out";
constexpr const char* kMarkerSpoken = "Boat has exited the course";

class ScoringServiceTest : public ::testing::Test {
 protected:
  explicit ScoringServiceTest(SocketIoOptions options = quick_reconnection())
      : sio_(std::make_unique<SocketIoClient>(options)), connection_(*sio_, SettingsSection{}) {
    register_handlers(*sio_, listener_);
  }
  // The client first, while the handlers it calls are still there.
  ~ScoringServiceTest() override { sio_.reset(); }

  void start_server(testing::NodeHeartbeat heartbeat = {}) {
    server_ = std::make_unique<testing::SocketIoNodeServer>(testing::source_dir() / "tests/peers",
                                                            certificates_.cert_file, certificates_.key_file, heartbeat);
  }
  // The settings file as Re-init reads it.
  void write_settings(const std::string& scoring_service) {
    testing::write_file("tamselSettings.json", R"({"events": [], "scoringService": )" + scoring_service + "}");
    connection_.use_section(ProgramSettings::read().section(SCORING_SERVICE_SECTION));
  }
  void write_endpoint(const char* host = "127.0.0.1", const std::string& ca_file = "service-ca.pem") {
    write_settings(Json{{"host", host}, {"port", server_->port()}, {"caFile", ca_file}}.dump());
  }
  // Start Listening, and wait until both the handler and the attempt reported the connection.
  void listen() {
    listener_.start_socketio_thread();
    ASSERT_TRUE(window_.status.wait_for(kConnected, 2)) << ::testing::PrintToString(window_.status.all());
    ASSERT_TRUE(server_->wait_for("connected"));
  }
  void emit(const char* event, Json args) {
    server_->command({{"cmd", "emit"}, {"event", event}, {"args", std::move(args)}});
  }
  // Emits the marker event and waits until it has been handled.
  void settle() {
    const auto handled = static_cast<std::size_t>(std::ranges::count(window_.last_event.all(), kMarker));
    emit(kMarker, Json::array());
    ASSERT_TRUE(window_.last_event.wait_for(kMarker, handled + 1));
  }

  testing::TempWorkDir dir_;
  testing::TestCertificates certificates_ = testing::make_test_certificates(dir_.path(), "service");
  std::unique_ptr<testing::SocketIoNodeServer> server_;

  RecordingWindow window_;
  WaitableTexts spoken_;  // speak_async, outside the speech queue
  Leaderboard l_board_{"E1"};
  StartList s_list_{"E1"};
  testing::RecordingOverlay overlay_;
  testing::RecordingSpeech queued_;
  testing::FakeClock clock_;
  testing::FixedLake lake_{"Pine Lake"};
  Composer composer_{l_board_, s_list_, {overlay_, queued_, window_, clock_, lake_}};

  std::unique_ptr<SocketIoClient> sio_;
  ScoringServiceConnection connection_;
  ScoringServiceListener listener_{connection_, [this](const std::string& t) { window_.status.add(t); },
                                   [this](const std::string& t) { window_.set_last_event(t); },
                                   [this](const std::string& t) { spoken_.add(t); },
                                   [this](const Json& data, const Json& source) { on_message_(data, source); }};
  // Where "message" events go: the composer above unless a test says otherwise.
  std::function<void(const Json& data, const Json& source)> on_message_ = [this](const Json& data,
                                                                                 const Json& source) {
    composer_.on_message(data, source);
  };
};

TEST_F(ScoringServiceTest, ConnectsOnStartListeningAndStopDisconnects) {
  start_server();
  write_endpoint();
  listen();
  EXPECT_TRUE(listener_.is_listening());
  settle();  // the connect handler, which logs after setting the status, has returned
  EXPECT_THAT(testing::read_file("announcerLog.txt"), HasSubstr(": connected\n"));

  listener_.stop_socketio();
  EXPECT_FALSE(listener_.is_listening());
  ASSERT_TRUE(window_.status.wait_for(kStopped));
  EXPECT_THAT(window_.status.all(), ElementsAre(kConnected, kConnected, kDisconnected, kStopped));
  EXPECT_TRUE(server_->wait_for("disconnected client namespace disconnect"));
}

TEST_F(ScoringServiceTest, StartListeningTwiceMakesOneAttempt) {
  start_server();
  write_endpoint("localhost");
  listener_.start_socketio_thread();
  listener_.start_socketio_thread();
  ASSERT_TRUE(window_.status.wait_for(kConnected, 2));
  settle();
  // A second attempt would have ended the first connection and made another.
  EXPECT_EQ(server_->count("connected"), 1u);
  EXPECT_EQ(server_->count("disconnected"), 0u);
  EXPECT_THAT(window_.status.all(), ElementsAre(kConnected, kConnected));
}

struct MessageCase {
  const char* name;
  Json args;
  const char* heading;  // the composer's console line, naming the source
  const char* queued;   // the start of the queued sentence
};

Json pass_message() { return testing::action_message("pass_data", testing::jane_pass()); }

class MessageEvents : public ScoringServiceTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageEvents, ReachTheComposerWithTheSecondArgumentAsSource) {
  start_server();
  write_endpoint();
  listen();
  ::testing::internal::CaptureStdout();
  emit("message", GetParam().args);
  settle();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(console, HasSubstr(GetParam().heading));
  ASSERT_EQ(queued_.spoken().size(), 1u);
  EXPECT_THAT(queued_.spoken()[0], StartsWith(GetParam().queued));
  EXPECT_THAT(window_.last_event.all(), ElementsAre("pass_data", kMarker));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, MessageEvents,
    ::testing::Values(MessageCase{"OneArgument", Json::array({pass_message()}), "PROCESS ZEL [None]: pass_data\n",
                                  "In the next pass, here at Pine Lake will be, Jane Doe in Womens 3 from Texas,"},
                      MessageCase{"TwoArguments", Json::array({pass_message(), "scoring"}),
                                  "PROCESS ZEL [scoring]: pass_data\n", "In the next pass, here at Pine Lake"},
                      MessageCase{"JsonText", Json::array({pass_message().dump()}), "PROCESS ZEL [None]: pass_data\n",
                                  "In the next pass, here at Pine Lake"}),
    testing::CaseName());

struct SimpleEventCase {
  const char* name;
  const char* event;
  const char* args;    // JSON list of the event's arguments
  const char* spoken;  // nullptr: dropped
};

class SimpleEvents : public ScoringServiceTest, public ::testing::WithParamInterface<SimpleEventCase> {};

TEST_P(SimpleEvents, AreSpokenAtOnceAndSetTheLastEventLine) {
  const SimpleEventCase& c = GetParam();
  start_server();
  write_endpoint();
  listen();
  emit(c.event, Json::parse(c.args));
  settle();
  const Texts spoken = c.spoken == nullptr ? Texts{kMarkerSpoken} : Texts{c.spoken, kMarkerSpoken};
  const Texts last_events = c.spoken == nullptr ? Texts{kMarker} : Texts{c.event, kMarker};
  EXPECT_THAT(spoken_.all(), ElementsAreArray(spoken));
  EXPECT_THAT(window_.last_event.all(), ElementsAreArray(last_events));
  EXPECT_TRUE(queued_.spoken().empty());
  // A dropped event leaves the connection as it was.
  EXPECT_EQ(server_->count("disconnected"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Events, SimpleEvents,
    ::testing::Values(
        SimpleEventCase{"SkierDefaults", "skier_upcoming", "[{}]", "Next skier is Unknown, speed , line  off"},
        SimpleEventCase{"SkierNumbers", "skier_upcoming", R"([{"name": "Jane Doe", "speed": 55, "line": 28}])",
                        "Next skier is Jane Doe, speed 55, line 28 off"},
        SimpleEventCase{"SkierNullName", "skier_upcoming", R"([{"name": null, "speed": 36.5, "line": "15off"}])",
                        "Next skier is None, speed 36.5, line 15off off"},
        SimpleEventCase{"SkierNotAMapping", "skier_upcoming", R"(["Jane Doe"])", nullptr},
        SimpleEventCase{"SkierNoArgument", "skier_upcoming", "[]", nullptr},
        SimpleEventCase{"BoatInAnyArgument", "boat_in", "[42]", "Boat is in the course"},
        SimpleEventCase{"BoatInNoArgument", "boat_in", "[]", "Boat is in the course"},
        SimpleEventCase{"ScoreDefaults", "score", "[{}]", "The skier scored no score"},
        SimpleEventCase{"Score", "score", R"([{"name": "Jane Doe", "score": "3.00 @ 58 / 11.25"}])",
                        "Jane Doe scored 3.00 @ 58 / 11.25"},
        SimpleEventCase{"ScoreNotAMapping", "score", "[[1, 2]]", nullptr}),
    testing::CaseName());

TEST_F(ScoringServiceTest, ReconnectsByItselfAfterTheServerRestarts) {
  start_server();
  write_endpoint();
  listen();
  server_->command({{"cmd", "restart"}});
  ASSERT_TRUE(window_.status.wait_for(kConnected, 3));
  ASSERT_TRUE(server_->wait_for("connected", 2));
  emit("boat_in", Json::array({{{"lane", 1}}}));
  settle();
  EXPECT_THAT(window_.status.all(), ElementsAre(kConnected, kConnected, kDisconnected, kConnected));
  EXPECT_THAT(spoken_.all(), ElementsAre("Boat is in the course", kMarkerSpoken));
  EXPECT_TRUE(listener_.is_listening());
}

TEST_F(ScoringServiceTest, TheFeedStateFollowsTheConnectionThroughARestartAndStop) {
  WaitableTexts states;
  listener_.report_feed_state([&states](const PeerState& state) { states.add(state.text); });
  start_server();
  write_endpoint();
  listen();
  server_->command({{"cmd", "restart"}});
  ASSERT_TRUE(states.wait_for("connected", 2)) << ::testing::PrintToString(states.all());
  listener_.stop_socketio();
  // Stop does not wait for the link: "stopped" follows its disconnect notification.
  ASSERT_TRUE(states.wait_for("stopped", 1)) << ::testing::PrintToString(states.all());
  Texts seen = states.all();
  // The first wait is 20 ms, shown in whole seconds; an attempt that fails
  // while the service comes back waits once more.
  ASSERT_GE(seen.size(), 4U);
  EXPECT_EQ(seen[3], "reconnecting in 1 s");
  std::erase_if(seen, [](const std::string& state) { return state.starts_with("reconnecting in "); });
  EXPECT_THAT(seen, ElementsAre("connecting", "connected", "disconnected", "connected", "stopped"));
}

TEST_F(ScoringServiceTest, TheFeedStateSaysWhenNoServiceAnswers) {
  WaitableTexts states;
  listener_.report_feed_state([&states](const PeerState& state) { states.add(state.text); });
  start_server();
  write_endpoint();
  server_.reset();  // the service is down: its port refuses
  listener_.start_socketio_thread();
  ASSERT_TRUE(states.wait_for("connection failed"));
  listener_.stop_socketio();  // reports "stopped" once the handlers' thread has run the notification
  ASSERT_TRUE(states.wait_for("stopped"));
  EXPECT_THAT(states.all(), ElementsAre("connecting", "connection failed", "stopped"));
}

// A loss, each failed attempt and the way back reach the application log;
// the time the feed went down stays on the line through every retry.
TEST_F(ScoringServiceTest, FeedLossesAndFailuresAreLoggedAndTheDownTimeStaysAcrossRetries) {
  std::mutex mutex;
  std::vector<PeerState> states;
  WaitableTexts texts;
  listener_.report_feed_state([&](const PeerState& state) {
    {
      const std::lock_guard lock(mutex);
      states.push_back(state);
    }
    texts.add(state.text);
  });
  start_server();
  write_endpoint();
  listen();
  server_->command({{"cmd", "restart"}});
  ASSERT_TRUE(texts.wait_for("connected", 2)) << ::testing::PrintToString(texts.all());
  settle();  // the connect handler, which logs, has returned
  const std::string log = testing::read_file("announcerLog.txt");
  EXPECT_THAT(log, HasSubstr(": Scoring feed lost: the connection to the scoring service ended\n"));
  EXPECT_THAT(log, HasSubstr(": Scoring feed down since "));
  EXPECT_THAT(log, HasSubstr(": Scoring feed back: it was down since "));
  {
    const std::lock_guard lock(mutex);
    const auto lost = std::ranges::find(states, std::string("disconnected"), &PeerState::text);
    ASSERT_NE(lost, states.end());
    for (auto state = lost; state != states.end() && state->text != "connected"; ++state) {
      EXPECT_EQ(state->changed, lost->changed) << state->text;
      if (state->text.starts_with("reconnecting in ")) {
        EXPECT_THAT(state->hint, StartsWith("down since "));
      }
    }
  }

  listener_.stop_socketio();
  ASSERT_TRUE(texts.wait_for("stopped"));
  server_.reset();  // the service is down: its port refuses
  listener_.start_socketio_thread();
  ASSERT_TRUE(texts.wait_for("connection failed"));
  EXPECT_THAT(testing::read_file("announcerLog.txt"),
              HasSubstr(": Scoring feed connection failed: "));
  listener_.stop_socketio();
  ASSERT_TRUE(texts.wait_for("stopped", 2));
}

// Reconnection waits an hour: only Stop can end the wait.
class ScoringServiceSlowReconnectTest : public ScoringServiceTest {
 protected:
  static SocketIoOptions hour_long_delay() {
    SocketIoOptions options;
    options.reconnect = {1h, 1h, 0.0};
    return options;
  }
  ScoringServiceSlowReconnectTest() : ScoringServiceTest(hour_long_delay()) {}
};

TEST_F(ScoringServiceSlowReconnectTest, StopDuringTheReconnectDelayEndsListening) {
  start_server();
  write_endpoint();
  listen();
  server_->command({{"cmd", "drop"}});
  ASSERT_TRUE(window_.status.wait_for(kDisconnected));
  listener_.stop_socketio();  // returns without waiting the hour out
  EXPECT_FALSE(listener_.is_listening());
  ASSERT_TRUE(window_.status.wait_for(kStopped));
  EXPECT_THAT(window_.status.all(), ElementsAre(kConnected, kConnected, kDisconnected, kStopped));
  EXPECT_EQ(server_->count("connected"), 1u);

  // Start Listening afterwards makes a new attempt with the same client.
  listener_.start_socketio_thread();
  ASSERT_TRUE(window_.status.wait_for(kConnected, 4));
  settle();
  EXPECT_EQ(server_->count("connected"), 2u);
}

struct RefusalCase {
  const char* name;
  // The "scoringService" object; {port} stands for the server's port. nullptr: no settings file.
  const char* scoring_service;
  const char* status;  // the status line starts with it
};

class Refusals : public ScoringServiceTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  std::string with_port(std::string text) const {
    if (const auto at = text.find("{port}"); at != std::string::npos) {
      text.replace(at, 6, std::to_string(server_->port()));
    }
    return text;
  }
};

TEST_P(Refusals, ShowTheErrorAndWaitForStop) {
  start_server();
  testing::make_test_certificates(dir_.path(), "other");
  if (GetParam().scoring_service != nullptr) write_settings(with_port(GetParam().scoring_service));
  const std::string status = with_port(GetParam().status);

  listener_.start_socketio_thread();
  ASSERT_TRUE(window_.status.wait_until([](const Texts& texts) { return !texts.empty(); }));
  EXPECT_THAT(window_.status.all(), ElementsAre(StartsWith(status)));
  EXPECT_TRUE(listener_.is_listening());
  EXPECT_EQ(server_->count("connected"), 0u);
  listener_.stop_socketio();
  ASSERT_TRUE(window_.status.wait_for(kStopped));
  EXPECT_EQ(window_.status.all().back(), kStopped);
}

constexpr const char* kNoHost =
    R"(SocketIO error: no scoring-service host is set: add "host" in the "scoringService" object of tamselSettings.json)";

INSTANTIATE_TEST_SUITE_P(
    Endpoints, Refusals,
    ::testing::Values(
        RefusalCase{"UntrustedCertificate", R"({"host": "127.0.0.1", "port": {port}, "caFile": "other-ca.pem"})",
                    "SocketIO error: the certificate of 127.0.0.1:{port} is not trusted: unable to get local issuer "
                    "certificate"},
        RefusalCase{"SystemAuthoritiesOnly", R"({"host": "localhost", "port": {port}})",
                    "SocketIO error: the certificate of localhost:{port} is not trusted: "},
        RefusalCase{"NoSettingsFile", nullptr, kNoHost},
        RefusalCase{"NoHost", R"({"port": {port}, "caFile": "service-ca.pem"})", kNoHost},
        RefusalCase{"EmptyHost", R"({"host": "", "port": {port}})", kNoHost},
        RefusalCase{"PortOutOfRange", R"({"host": "127.0.0.1", "port": 70000})",
                    R"(SocketIO error: the port 70000 is not a TCP port (1 to 65535) in the "scoringService" object)"},
        RefusalCase{"MissingCaFile", R"({"host": "127.0.0.1", "port": {port}, "caFile": "missing-ca.pem"})",
                    "SocketIO error: cannot read the CA file 'missing-ca.pem'"}),
    testing::CaseName());

// The composer hands its overlay updates to the OBS writer, and OBS takes
// connections and never answers.
class ScoringServiceHungObsTest : public ScoringServiceTest {
 protected:
  ScoringServiceHungObsTest() {
    writer_.start();
    on_message_ = [this](const Json& data, const Json& source) { composer_on_writer_.on_message(data, source); };
  }
  // The client first, while the composer its handlers call is still there.
  ~ScoringServiceHungObsTest() override { sio_.reset(); }

  static ObsConnection hung_obs(unsigned short port) {
    ObsConnection connection;
    connection.host = "127.0.0.1";
    connection.port = port;
    connection.connect_timeout = connection.handshake_timeout = connection.response_timeout = 1s;
    return connection;
  }

  testing::FakeObsServer obs_{testing::FakeObsOptions{.password = "", .hang = testing::ObsHang::before_upgrade}};
  ObsWriter writer_{hung_obs(obs_.port())};
  ObsOverlay overlay_on_writer_{writer_};
  Composer composer_on_writer_{l_board_, s_list_, {overlay_on_writer_, queued_, window_, clock_, lake_}};
};

TEST_F(ScoringServiceHungObsTest, ABurstOfScoresAllReachTheComposerAndTheLinkStaysAlive) {
  start_server({200, 20000});
  write_endpoint();
  listen();
  constexpr int kScores = 20;
  emit("message", Json::array({pass_message()}));
  for (int i = 0; i < kScores; ++i) {
    const Json payload = testing::with_changes(testing::jane_score("Slalom", "3.00 @ 58 / 11.25"),
                                               {{"athleteName", "Skier" + std::to_string(i) + ", Jane"}});
    emit("message", Json::array({testing::action_message("scoring_score", payload)}));
  }
  settle();
  ASSERT_EQ(queued_.spoken().size(), 1u + kScores);
  const std::string cache = testing::read_file("E1_leaderboardCache.json");
  for (int i = 0; i < kScores; ++i) EXPECT_THAT(cache, HasSubstr("\"Skier" + std::to_string(i) + ", Jane\": 105.0"));
  // Pings go on answered after the burst.
  const std::size_t pongs = server_->count("pong");
  ASSERT_TRUE(server_->wait_for("pong", pongs + 3));
  EXPECT_EQ(server_->count("disconnected"), 0u);
  EXPECT_THAT(window_.status.all(), ElementsAre(kConnected, kConnected));
  // All of it while OBS has answered nothing.
  EXPECT_TRUE(obs_.requests().empty());
}

// A "message" handler that has not returned yet, as a composer busy with a message.
class ScoringServiceBusyHandlerTest : public ScoringServiceTest {
 protected:
  ScoringServiceBusyHandlerTest() {
    on_message_ = [this](const Json&, const Json&) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    };
  }
  void wait_until_entered() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, EVENT_WAIT_LIMIT, [this] { return entered_; }));
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

TEST_F(ScoringServiceBusyHandlerTest, StopReturnsWhileAHandlerIsBusyAndTheStatusTextsKeepTheirOrder) {
  start_server();
  write_endpoint();
  listen();
  emit("message", Json::array({pass_message()}));
  wait_until_entered();
  const auto before = std::chrono::steady_clock::now();
  listener_.stop_socketio();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  RecordProperty("stop_ms", static_cast<int>(took.count()));
  EXPECT_FALSE(listener_.is_listening());
  // The handler is still busy; the goodbye has gone out all the same.
  ASSERT_TRUE(server_->wait_for("disconnected client namespace disconnect"));
  EXPECT_THAT(window_.status.all(), ElementsAre(kConnected, kConnected));
  release();
  ASSERT_TRUE(window_.status.wait_for(kStopped));
  EXPECT_THAT(window_.status.all(), ElementsAre(kConnected, kConnected, kDisconnected, kStopped));
}

}  // namespace
}  // namespace tamsel
