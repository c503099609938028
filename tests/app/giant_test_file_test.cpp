// Run Test on a test file with a giant skier name, in the window with its
// console, the composer and the OBS writer on a fake OBS: a name beyond the
// length of a feed line refuses the file at once; a name just within it is
// replayed, marked as a test's while it runs, the on-air panel and the queue
// show it cut, a click posted meanwhile is answered, and the next score is
// queued for speech behind it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>

#include "announcer/composer.h"
#include "announcer/composer_fakes.h"
#include "app/control_window.h"
#include "app/operator_console.h"
#include "app/obs_overlay.h"
#include "app/replay.h"
#include "core/obs_input_names.h"
#include "core/text.h"
#include "fake_speech_queue.h"
#include "output/obs/obs_writer.h"
#include "peers/fake_obs_server.h"
#include "support/event_wait.h"
#include "results/leaderboard.h"
#include "results/start_list.h"
#include "support/temp_work_dir.h"
#include "test_application.h"

namespace tamsel::testing {
namespace {

using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string replayed_pass(const std::string& athlete_name) {
  return "{'target': 'KolbreckANN', 'zel_message': 'pass_data', 'zel_payload': {'athleteName': '" + athlete_name +
         "', 'passNumber': 1, 'speed': '55', 'rope': '13.00', 'athleteEvent': 'Slalom', 'round': 1}}";
}

const std::string kNextScore =
    "{'target': 'KolbreckANN', 'zel_message': 'scoring_score', 'zel_payload': {'athleteName': 'Roe, Ann', "
    "'score': '2.00 @ 58 / 11.25', 'athleteEvent': 'Slalom', 'round': 1}}";

// The composer's sentences go into the console's queue as the pipeline's would.
class QueueingSpeech final : public SpeechSink {
 public:
  explicit QueueingSpeech(FakeQueue& queue) : queue_(queue) {}
  void speak_queued(const std::string& text) override {
    queue_.queue(++last_id_, text, std::chrono::system_clock::now());
  }

 private:
  FakeQueue& queue_;
  std::atomic<std::uint64_t> last_id_{0};
};

WindowActions only_run_test(std::function<void()> run_test) {
  WindowActions actions;
  actions.run_test = std::move(run_test);
  return actions;
}

ObsConnection obs_on(unsigned short port) {
  ObsConnection connection;
  connection.host = "127.0.0.1";
  connection.port = port;
  return connection;
}

class GiantTestFileName : public ::testing::Test {
 protected:
  GiantTestFileName() {
    writer_->set_observer({[this](const ObsUpdate& update, bool confirmed) {
                            if (update.kind == ObsUpdate::Kind::text) {
                              console_.on_air().show_sent(update.input, update.text, confirmed);
                            }
                          },
                          {}});
    writer_->start();
    replay_.on_running([this](bool replaying) { console_.on_air().show_test_replay(replaying); });
    window_.show();
  }
  // The writer first: its thread reports to the console.
  ~GiantTestFileName() override { writer_.reset(); }

  // Types the file into the test-file row and clicks Run Test, with no delay between messages.
  void run_test(const std::string& file) {
    window_.set_sim_file(file);
    window_.field("Delay:")->setText("0");
    ::testing::internal::CaptureStdout();
    QTest::mouseClick(window_.button("Run Test"), Qt::LeftButton);
    ::testing::internal::GetCapturedStdout();
  }

  QApplication& app_ = test_application();
  TempWorkDir dir_;
  // The working directory and standard output, as the program has them.
  const ProgramContext context_{dir_.path(), application_logger(), std::cout};
  FakeObsServer obs_{FakeObsOptions{.password = ""}};
  std::unique_ptr<ObsWriter> writer_ = std::make_unique<ObsWriter>(obs_on(obs_.port()));
  ObsOverlay overlay_{*writer_};
  Leaderboard l_board_{context_, "E1"};
  StartList s_list_{context_, "E1"};
  FakeQueue queue_;
  QueueingSpeech speech_{queue_};
  RecordingLastEvent last_event_;
  FakeClock clock_;
  FixedLake lake_{"Kolbreck Lake"};
  Composer composer_{context_, l_board_, s_list_, {overlay_, speech_, last_event_, clock_, lake_}};
  Replay replay_{context_, [this](const Json& message, const std::string& source) {
                   composer_.process_zel_message(message, Json(source));
                 },
                 [this](const std::string& text) { window_.set_status(text); }, one_shot_timer(app_)};
  ControlWindow window_{EventSettings{"E1", "KolbreckANN", "Kolbreck Lake"},
                        only_run_test([this] {
                          replay_.run_simulation(window_.sim_file(), window_.sim_count(), window_.sim_delay());
                        })};
  OperatorConsole console_{window_, ConsolePorts{queue_, [](const Pronunciations&) {}, [](const std::string&) {},
                                                 "tamselSettings.json"},
                           Pronunciations{}};
};

TEST_F(GiantTestFileName, BeyondAFeedLineIsRefusedAtOnce) {
  write_file("ten-megabytes.txt", replayed_pass("Doe, " + std::string(10'000'000, 'g')) + "\n" + kNextScore + "\n");
  run_test("ten-megabytes.txt");
  EXPECT_THAT(window_.status_label()->text().toStdString(), StartsWith("Simulation error: "));
  EXPECT_TRUE(queue_.state().pending.empty());
}

TEST_F(GiantTestFileName, WithinAFeedLineIsShownCutWhileTheWindowAnswersAndTheNextScoreIsQueued) {
  const std::string giant(1'000'000, 'g');
  write_file("giant.txt", replayed_pass("Doe, " + giant) + "\n" + kNextScore + "\n");
  run_test("giant.txt");
  EXPECT_TRUE(console_.on_air().shows_test_replay());
  // Posted while the replay's steps are due; answered only if none of them holds the window.
  bool answered = false;
  const auto posted = Clock::now();
  long long answered_after_ms = -1;
  QTimer::singleShot(0, &window_, [&] {
    QTest::mouseClick(console_.queue().pause_button(), Qt::LeftButton);
    answered = true;
    answered_after_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - posted).count();
  });
  const auto shown_cut = [this] {
    return console_.on_air().text_of(TEXT_SOURCE_MID).endsWith(QStringLiteral(" more characters]"));
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return answered && shown_cut() && window_.status_label()->text() == "Simulation complete - 2 messages";
      },
      EVENT_WAIT_LIMIT_MS))
      << window_.status_label()->text().toStdString();
  RecordProperty("posted_click_ms", static_cast<int>(answered_after_ms));

  EXPECT_THAT(queue_.actions(), ElementsAre("pause"));
  EXPECT_FALSE(console_.on_air().shows_test_replay());
  EXPECT_LE(console_.on_air().text_of(TEXT_SOURCE_MID).size(), static_cast<qsizetype>(MAX_PANEL_CHARACTERS + 40));
  const SpeechQueueState queued = queue_.state();
  ASSERT_EQ(queued.pending.size(), 2U);
  EXPECT_THAT(queued.pending[0].text, HasSubstr(giant));
  EXPECT_THAT(queued.pending[1].text, HasSubstr("Ann Roe"));
  // The queue's rows are cut too.
  ASSERT_TRUE(QTest::qWaitFor([this] { return console_.queue().list()->count() == 2; }, EVENT_WAIT_LIMIT_MS));
  EXPECT_LE(console_.queue().list()->item(0)->text().size(), static_cast<qsizetype>(MAX_PANEL_CHARACTERS + 60));
}

}  // namespace
}  // namespace tamsel::testing
