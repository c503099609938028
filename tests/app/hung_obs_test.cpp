// The composer on the OBS writer while OBS takes connections and never
// answers: a score from the relay is queued for speech and recorded at once,
// and the window's event loop goes on answering during a replay. Both while
// the writer's first try at OBS still waits, with time-outs longer than any
// test runs: nothing that waited for OBS could pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

#include "announcer/composer.h"
#include "announcer/composer_fakes.h"
#include "app/obs_overlay.h"
#include "app/replay.h"
#include "intake/relay_harness.h"
#include "output/obs/obs_writer.h"
#include "peers/fake_obs_server.h"
#include "results/leaderboard.h"
#include "results/start_list.h"
#include "support/temp_work_dir.h"
#include "test_application.h"

namespace tamsel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A pass message that the relay line carries after the "KolbreckANN-pass_data: " prefix. Its
// announcement is the first spoken sentence.
constexpr const char* kPassJson =
    R"({"athleteName": "Doe, Jane", "passNumber": 2, "speed": 58, "rope": "11.25", "athleteEvent": "Slalom", )"
    R"("round": 1, "athleteDivision": "W3", "athleteRegion": "TX"})";
// The score for the same skier, pass, event and round as kPassJson.
constexpr const char* kScoreJson =
    R"({"athleteName": "Doe, Jane", "passNumber": 2, "speed": 58, "rope": "11.25", "score": "3.00 @ 58 / 11.25", )"
    R"("athleteEvent": "Slalom", "round": 1})";
// The leaderboard cache file's expected text after the score. Its \n line ends are converted by
// with_platform_line_ends before comparing.
constexpr const char* kLeaderboardCache =
    "{\n    \"Slalom\": {\n        \"1\": {\n            \"W3\": {\n                \"Doe, Jane\": 105.0\n"
    "            }\n        }\n    }\n}";

// Whole milliseconds on the steady clock since start. It feeds only recorded properties, never an
// assertion.
long long milliseconds_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class HungObsTest : public ::testing::Test {
 protected:
  // Makes sure the QApplication exists before anything else runs, then starts the writer on the
  // hanging server. tries_ended_ counts each ended try; it is atomic because the test reads it
  // while the writer may change it.
  HungObsTest() {
    test_application();
    writer_.set_observer({[this](const ObsUpdate&, bool) { ++tries_ended_; }, {}});
    writer_.start();
  }
  // OBS goes first: its closed connection ends the writer's try, which the
  // writer's end waits for.
  ~HungObsTest() override { obs_.reset(); }

  static ObsConnection obs_on(unsigned short port) {
    ObsConnection connection;
    connection.host = "127.0.0.1";
    connection.port = port;
    // All three time-outs are an hour, so no try can end while a test runs. tries_ended_ stays 0
    // unless the hung server's connection closes.
    connection.connect_timeout = connection.handshake_timeout = connection.response_timeout = 1h;
    return connection;
  }

  TempWorkDir dir_;
  // Declared before writer_, whose connection takes obs_->port(). The server hangs at
  // ObsHang::before_upgrade.
  std::unique_ptr<FakeObsServer> obs_ =
      std::make_unique<FakeObsServer>(FakeObsOptions{.password = "", .hang = ObsHang::before_upgrade});
  ObsWriter writer_{obs_on(obs_->port())};
  std::atomic<int> tries_ended_{0};
  // overlay_ is built on writer_ and fakes_ on overlay_, in this declaration order; the composer
  // therefore reaches OBS only through the hung writer.
  ObsOverlay overlay_{writer_};
  ComposerOnFakes fakes_{overlay_};
};

TEST_F(HungObsTest, ARelayScoreIsQueuedForSpeechAndRecordedWhileObsHangs) {
  RelayUnderTest relay(zel_tcp_handler(fakes_.composer));
  LegacyClient client(relay.port());
  ::testing::internal::CaptureStdout();
  // The relay's legacy line format is a prefix, the JSON, then a newline.
  ASSERT_TRUE(client.send(std::string("KolbreckANN-pass_data: ") + kPassJson + "\n"));
  // Waits for the pass announcement before sending the score, so the score arrives with that skier
  // already announced.
  ASSERT_TRUE(eventually([&] { return fakes_.speech.spoken().size() == 1; }));
  fakes_.clock.advance(30.0);
  // The time from sending the score to its sentence being queued is recorded as score_to_queue_ms.
  const auto sent = Clock::now();
  ASSERT_TRUE(client.send(std::string("KolbreckANN-scoring_score: ") + kScoreJson + "\n"));
  ASSERT_TRUE(eventually([&] { return fakes_.speech.spoken().size() == 2; }));
  RecordProperty("score_to_queue_ms", static_cast<int>(milliseconds_since(sent)));
  ::testing::internal::GetCapturedStdout();

  EXPECT_THAT(fakes_.speech.spoken()[1], HasSubstr("was 3.00 (for a total score of: 105.0)  buoys,  which is 1st place"));
  EXPECT_EQ(read_file(fakes_.context.file("E1_leaderboardCache.json")), with_platform_line_ends(kLeaderboardCache));
  // Zero ended tries means OBS's first try is still hanging. The score was therefore spoken and
  // recorded without it.
  EXPECT_EQ(tries_ended_, 0) << "the score waited for OBS";
  EXPECT_TRUE(obs_->requests().empty());
}

// A replay line for one scoring_score message in single-quoted dict text, naming "Skier N" with a
// fixed score.
std::string replayed_score(int number) {
  return "{'target': 'KolbreckANN', 'zel_message': 'scoring_score', 'zel_payload': {'athleteName': 'Skier " +
         std::to_string(number) + "', 'score': '2.00 @ 58 / 11.25', 'athleteEvent': 'Slalom', 'round': 1}}";
}

TEST_F(HungObsTest, TheWindowAnswersAPostedEventDuringAReplay) {
  write_file(fakes_.context.file("hung.txt"), replayed_score(1) + "\n" + replayed_score(2) + "\n" + replayed_score(3) + "\n");
  std::vector<std::string> statuses;
  // Each replayed message goes to the composer with its source wrapped in Json. Status texts are
  // collected in order, and the replay's steps are scheduled by one_shot_timer on the application.
  Replay replay(fakes_.context, [this](const Json& message, const std::string& source) {
                  fakes_.composer.process_zel_message(message, Json(source));
                },
                [&statuses](const std::string& text) { statuses.push_back(text); }, one_shot_timer(test_application()));
  ::testing::internal::CaptureStdout();
  replay.run_simulation("hung.txt", "", "0");
  // Posted right after the first replayed score; the next steps are due at once too.
  bool answered = false;
  const auto posted = Clock::now();
  long long answered_after_ms = -1;
  // A zero-time single shot is posted behind the replay's due steps. It only runs if the loop
  // keeps turning between replay steps.
  QTimer::singleShot(0, &test_application(), [&] {
    answered = true;
    answered_after_ms = milliseconds_since(posted);
  });
  const auto limit = Clock::now() + EVENT_WAIT_LIMIT;
  // Spins until both the posted call has run and the final status is in, or until EVENT_WAIT_LIMIT
  // passes. Each pass processes events for at most 10 ms.
  while ((!answered || statuses.back() != "Simulation complete - 3 messages") && Clock::now() < limit) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ::testing::internal::GetCapturedStdout();
  // Stays -1 in the record when the posted call never ran.
  RecordProperty("posted_event_ms", static_cast<int>(answered_after_ms));

  EXPECT_TRUE(answered);
  EXPECT_EQ(tries_ended_, 0) << "a replay step waited for OBS";
  // One status per replayed line and then the total, with all three scores spoken while OBS still
  // hangs.
  EXPECT_THAT(statuses, ElementsAre("Simulation 1/3", "Simulation 2/3", "Simulation 3/3",
                                    "Simulation complete - 3 messages"));
  EXPECT_EQ(fakes_.speech.spoken().size(), 3u);
}

}  // namespace
}  // namespace tamsel::testing
