/*
 * Tests SpeechQueuePanel, a Qt widget that lists the sentence being spoken, the waiting sentences
 * with their ages, and buttons that act on the queue. Most tests drive a FakeQueue, which records
 * each action as a string such as "remove 2", together with a clock lambda the test moves by hand.
 * refresh() redraws the labels and the list from the queue at that moment. NowPlayingTest puts the
 * panel on the real SpeechPipeline through PipelineQueueControls, with scripted voices and a
 * manual clock. The closing log text is a static function checked directly on a SpeechQueueState.
 */
#include "app/speech_queue_panel.h"

#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "app/pipeline_queue_controls.h"
#include "fake_speech_queue.h"
#include "output/speech/speech_doubles.h"
#include "output/speech/speech_pipeline.h"
#include "support/manual_clocks.h"
#include "support/case_name.h"
#include "support/event_wait.h"
#include "test_application.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT_MS;
using testing::make_active;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeQueue;
using Clock = std::chrono::system_clock;

// Members are built in declaration order: app_ first so a QApplication exists, and panel_ last
// because its initializer uses queue_ and now_.
class SpeechQueuePanelTest : public ::testing::Test {
 protected:
  SpeechQueuePanelTest() { panel_.show(); }

  // Returns the row texts top to bottom, each as age then text.
  std::vector<std::string> rows() const {
    std::vector<std::string> texts;
    for (int row = 0; row < panel_.list()->count(); ++row) texts.push_back(panel_.list()->item(row)->text().toStdString());
    return texts;
  }

  QApplication& app_ = testing::test_application();
  // A fixed instant. The panel reads now_ through the lambda, so a test ages every sentence just
  // by adding to now_.
  Clock::time_point now_ = Clock::time_point(1797429807s);
  FakeQueue queue_;
  SpeechQueuePanel panel_{queue_, [this] { return now_; }};
};

TEST_F(SpeechQueuePanelTest, ShowsTheSentenceSpokenAndThoseWaitingOldestFirstWithTheirAge) {
  EXPECT_EQ(panel_.playing_label()->text(), "Speaking: nothing from the queue");
  queue_.queue(1, "First sentence", now_ - 80s);
  queue_.queue(2, "Second sentence", now_ - 75s);
  queue_.queue(3, "Third sentence", now_ - 3s);
  queue_.take_next();
  panel_.refresh();
  // 80 s shows as "1 min 20 s". After take_next the oldest sentence moves to the playing label and
  // leaves the list.
  EXPECT_EQ(panel_.playing_label()->text(), "Speaking: 1 min 20 s  First sentence");
  EXPECT_THAT(rows(), ElementsAre("1 min 15 s  Second sentence", "3 s  Third sentence"));
  // Ages are recomputed only on refresh: 75 s plus 2 becomes "1 min 17 s", and 3 s becomes 5 s.
  now_ += 2s;
  panel_.refresh();
  EXPECT_THAT(rows(), ElementsAre("1 min 17 s  Second sentence", "5 s  Third sentence"));
}

TEST_F(SpeechQueuePanelTest, AChangeOnAnotherThreadRedrawsTheListOnTheWindowThread) {
  std::thread composer([this] {
    // Queues from another thread while the panel belongs to the test thread.
    for (std::uint64_t id = 1; id <= 3; ++id) queue_.queue(id, "Sentence " + std::to_string(id), now_);
  });
  composer.join();
  // qWaitFor processes events while it waits, so the redraw started from the other thread can run
  // here.
  EXPECT_TRUE(QTest::qWaitFor([this] { return panel_.list()->count() == 3; }, EVENT_WAIT_LIMIT_MS));
  EXPECT_THAT(rows(), ElementsAre("0 s  Sentence 1", "0 s  Sentence 2", "0 s  Sentence 3"));
}

TEST_F(SpeechQueuePanelTest, AnAgeUpdateOrANewSentenceKeepsTheOperatorsSelection) {
  queue_.queue(1, "One", now_);
  queue_.queue(2, "Two", now_);
  panel_.refresh();
  panel_.list()->setCurrentRow(1);
  now_ += 1s;
  panel_.refresh();
  ASSERT_NE(panel_.list()->currentItem(), nullptr);
  EXPECT_EQ(panel_.list()->currentItem()->text().toStdString(), "1 s  Two");
  // Row 1 is still "Two" after the age update. An appended sentence must not move the selection
  // either.
  queue_.queue(3, "Three", now_);
  panel_.refresh();
  ASSERT_EQ(panel_.list()->count(), 3);
  ASSERT_NE(panel_.list()->currentItem(), nullptr);
  EXPECT_EQ(panel_.list()->currentItem()->text().toStdString(), "1 s  Two");
}

TEST_F(SpeechQueuePanelTest, ButtonsActOnTheQueue) {
  queue_.queue(1, "Keep me", now_);
  queue_.queue(2, "Drop me", now_);
  queue_.queue(3, "And me", now_);
  panel_.refresh();

  QTest::mouseClick(panel_.pause_button(), Qt::LeftButton);
  EXPECT_EQ(panel_.pause_button()->text(), "Resume");
  QTest::mouseClick(panel_.pause_button(), Qt::LeftButton);
  EXPECT_EQ(panel_.pause_button()->text(), "Pause");
  QTest::mouseClick(panel_.skip_button(), Qt::LeftButton);
  // With nothing selected, Remove records no action at all.
  QTest::mouseClick(panel_.remove_button(), Qt::LeftButton);  // nothing selected: nothing to remove
  panel_.list()->setCurrentRow(1);
  // Row 1 holds id 2, and the action names the queue id, not the row.
  QTest::mouseClick(panel_.remove_button(), Qt::LeftButton);
  EXPECT_THAT(rows(), ElementsAre("0 s  Keep me", "0 s  And me"));
  QTest::mouseClick(panel_.clear_button(), Qt::LeftButton);
  EXPECT_TRUE(rows().empty());
  EXPECT_THAT(queue_.actions(), ElementsAre("pause", "resume", "skip", "remove 2", "clear"));
}

struct ShortcutCase {
  const char* name;
  // A pointer to the getter lets one test cover all four buttons.
  QPushButton* (SpeechQueuePanel::*button)() const;
  QKeySequence keys;
  const char* action;
};

class SpeechQueueShortcut : public SpeechQueuePanelTest, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(SpeechQueueShortcut, IsShownInTheTooltipAndRunsTheAction) {
  queue_.queue(1, "Selected", now_);
  panel_.refresh();
  panel_.list()->setCurrentRow(0);
  // Shortcuts reach the buttons only when the window is active.
  ASSERT_TRUE(make_active(panel_));
  QPushButton* button = (panel_.*GetParam().button)();
  EXPECT_EQ(button->shortcut(), GetParam().keys);
  EXPECT_THAT(button->toolTip().toStdString(),
              ::testing::EndsWith("(" + GetParam().keys.toString(QKeySequence::NativeText).toStdString() + ")"));
  // TabFocus must be among the focus flags, so the button can be reached from the keyboard.
  EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
  QTest::keySequence(&panel_, GetParam().keys);
  // A button's shortcut clicks it the way a short press does, a moment later.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !queue_.actions().empty(); }, EVENT_WAIT_LIMIT_MS));
  // "remove 1" for Remove, because row 0, selected above, holds id 1.
  EXPECT_THAT(queue_.actions(), ElementsAre(GetParam().action));
}

INSTANTIATE_TEST_SUITE_P(
    Actions, SpeechQueueShortcut,
    ::testing::Values(
        ShortcutCase{"Pause", &SpeechQueuePanel::pause_button, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), "pause"},
        ShortcutCase{"Skip", &SpeechQueuePanel::skip_button, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "skip"},
        ShortcutCase{"Remove", &SpeechQueuePanel::remove_button, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                     "remove 1"},
        ShortcutCase{"Clear", &SpeechQueuePanel::clear_button, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), "clear"}),
    testing::CaseName());

// The caption Pause <-> Resume must not take the shortcut with it.
TEST_F(SpeechQueuePanelTest, PauseShortcutWorksInEveryStateAndAPauseShowsABanner) {
  queue_.queue(1, "Waiting", now_);
  panel_.refresh();
  ASSERT_TRUE(make_active(panel_));
  const QKeySequence keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
  EXPECT_FALSE(panel_.paused_banner()->isVisibleTo(&panel_));
  const std::vector<std::string> expected = {"pause", "resume", "pause"};
  // Presses alternate pause, resume, pause. Each press flips the caption and the banner, and the
  // shortcut must stay the same throughout.
  for (std::size_t press = 0; press < expected.size(); ++press) {
    QTest::keySequence(&panel_, keys);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue_.actions().size() == press + 1; }, 10000)) << press;
    EXPECT_EQ(queue_.actions().back(), expected[press]);
    const bool paused = expected[press] == "pause";
    EXPECT_EQ(panel_.pause_button()->text(), paused ? "Resume" : "Pause");
    EXPECT_EQ(panel_.pause_button()->shortcut(), keys);
    EXPECT_EQ(panel_.paused_banner()->isVisibleTo(&panel_), paused);
  }
  // A click changes the caption too.
  QTest::mouseClick(panel_.pause_button(), Qt::LeftButton);
  QTest::keySequence(&panel_, keys);
  EXPECT_TRUE(QTest::qWaitFor([&] { return queue_.actions().size() == 5; }, 10000));
  EXPECT_THAT(queue_.actions(), ElementsAre("pause", "resume", "pause", "resume", "pause"));
}

TEST_F(SpeechQueuePanelTest, ShowsWhatPlaysBesideTheQueueAndSkipStopsIt) {
  EXPECT_EQ(panel_.one_off_label()->text(), "Beside the queue: nothing");
  // A one-off sentence queued 2 s ago shows beside the queue and leaves the playing label alone.
  queue_.speak_one_off(7, "Next skier is Jane Doe, speed 55, line 28 off", now_ - 2s);
  panel_.refresh();
  EXPECT_EQ(panel_.one_off_label()->text(), "Beside the queue: 2 s  Next skier is Jane Doe, speed 55, line 28 off");
  EXPECT_EQ(panel_.playing_label()->text(), "Speaking: nothing from the queue");
  // Skip also ends the one-off sentence, and it records a single "skip".
  QTest::mouseClick(panel_.skip_button(), Qt::LeftButton);
  panel_.refresh();
  EXPECT_EQ(panel_.one_off_label()->text(), "Beside the queue: nothing");
  EXPECT_THAT(queue_.actions(), ElementsAre("skip"));
}

TEST_F(SpeechQueuePanelTest, CountsTheWaitingSentences) {
  EXPECT_EQ(panel_.waiting_label()->text(), "Waiting: none");
  queue_.queue(1, "One", now_);
  panel_.refresh();
  // One sentence is singular, two are plural, and none reads "none".
  EXPECT_EQ(panel_.waiting_label()->text(), "Waiting: 1 sentence");
  queue_.queue(2, "Two", now_);
  panel_.refresh();
  EXPECT_EQ(panel_.waiting_label()->text(), "Waiting: 2 sentences");
}

TEST_F(SpeechQueuePanelTest, ClearCanBeUndoneWhileItsButtonShows) {
  EXPECT_FALSE(panel_.undo_clear_button()->isVisibleTo(&panel_));
  // The clear is still recorded, as the first "clear" below shows, but with nothing removed no
  // undo is offered.
  QTest::mouseClick(panel_.clear_button(), Qt::LeftButton);  // nothing to clear: nothing to undo
  EXPECT_FALSE(panel_.undo_clear_button()->isVisibleTo(&panel_));
  queue_.queue(1, "Jane Doe scored 2.5", now_);
  queue_.queue(2, "In the next pass, John Roe", now_);
  panel_.refresh();
  QTest::mouseClick(panel_.clear_button(), Qt::LeftButton);
  EXPECT_TRUE(rows().empty());
  ASSERT_TRUE(panel_.undo_clear_button()->isVisibleTo(&panel_));
  // The caption counts the sentences the clear removed.
  EXPECT_EQ(panel_.undo_clear_button()->text(), "Undo Clear (2)");
  queue_.queue(3, "Queued after the clear", now_);
  QTest::mouseClick(panel_.undo_clear_button(), Qt::LeftButton);
  // The restored sentences come before the one queued after the clear.
  EXPECT_THAT(rows(), ElementsAre("0 s  Jane Doe scored 2.5", "0 s  In the next pass, John Roe",
                                  "0 s  Queued after the clear"));
  EXPECT_FALSE(panel_.undo_clear_button()->isVisibleTo(&panel_));
  EXPECT_THAT(queue_.actions(), ElementsAre("clear", "clear", "restore 2"));
}

TEST_F(SpeechQueuePanelTest, UndoClearEndsOnceItsWindowIsOver) {
  queue_.queue(1, "Jane Doe scored 2.5", now_);
  panel_.refresh();
  QTest::mouseClick(panel_.clear_button(), Qt::LeftButton);
  // One second before the window ends, the undo button is still offered. At exactly
  // UNDO_CLEAR_WINDOW it is gone.
  now_ += SpeechQueuePanel::UNDO_CLEAR_WINDOW - 1s;
  panel_.refresh();
  EXPECT_TRUE(panel_.undo_clear_button()->isVisibleTo(&panel_));
  now_ += 1s;
  panel_.refresh();
  EXPECT_FALSE(panel_.undo_clear_button()->isVisibleTo(&panel_));
  // A later Clear with nothing waiting brings back nothing of the first.
  QTest::mouseClick(panel_.clear_button(), Qt::LeftButton);
  EXPECT_FALSE(panel_.undo_clear_button()->isVisibleTo(&panel_));
  EXPECT_THAT(queue_.actions(), ElementsAre("clear", "clear"));
}

TEST(SpeechQueuePanelLife, LeavesTheQueueWithoutAnObserverWhenClosed) {
  testing::test_application();
  FakeQueue queue;
  {
    // The panel registers itself as the queue's observer while it lives and unregisters when
    // destroyed. The queue call after the block must not reach the destroyed panel.
    SpeechQueuePanel panel(queue);
    EXPECT_TRUE(queue.has_observer());
  }
  EXPECT_FALSE(queue.has_observer());
  queue.queue(1, "after the panel", Clock::now());
}

// The panel over the real pipeline with scripted voices; both read one
// manual clock, so the times shown move only when the test moves it.
class NowPlayingTest : public ::testing::Test {
 protected:
  NowPlayingTest() {
    // Scripted parts write their events to log_. The voice set here is what the labels show in
    // parentheses.
    SpeechParts parts = testing::scripted_parts(log_, dir_.path());
    parts.engine_voice = "neural voice en-US-AriaNeural";
    pipeline_ = std::make_unique<SpeechPipeline>(std::move(parts), clocks_.clocks());
    pipeline_->start_tts_worker();
    controls_ = std::make_unique<PipelineQueueControls>(*pipeline_);
    // Order matters: the pipeline and its worker come first, then the controls over the pipeline,
    // then the panel over the controls, reading the manual wall clock.
    panel_ = std::make_unique<SpeechQueuePanel>(*controls_, [this] { return clocks_.wall_now(); });
    panel_->show();
  }
  // panel_ is reset explicitly so it goes first. Because the unique_ptr members are declared after
  // clocks_, log_ and dir_, the pipeline is also destroyed before those members.
  ~NowPlayingTest() override {
    // Whatever still plays ends before the pipeline waits for it.
    pipeline_->skip();
    panel_.reset();
  }

  bool shows(QLabel* label, const std::string& text) {
    // The pipeline updates the panel from its own threads, so the label is polled while events
    // run.
    return QTest::qWaitFor([&] { return label->text().toStdString() == text; }, EVENT_WAIT_LIMIT_MS);
  }

  QApplication& app_ = testing::test_application();
  testing::TempWorkDir dir_;
  testing::EventLog log_;
  testing::ManualClocks clocks_;
  std::unique_ptr<SpeechPipeline> pipeline_;
  std::unique_ptr<PipelineQueueControls> controls_;
  std::unique_ptr<SpeechQueuePanel> panel_;
};

TEST_F(NowPlayingTest, AOneOffShowsItsTextItsVoiceAndHowLongItHasPlayedAndSkipStopsIt) {
  const std::string text = "long Next skier is Jane Doe, speed 55, line 28 off";
  pipeline_->speak_async(text);
  // The log line shows that playing has begun before the label is checked.
  ASSERT_TRUE(log_.wait_for("play " + text + " with files 1"));
  EXPECT_TRUE(shows(panel_->one_off_label(), "Beside the queue: 0 s  " + text + "  (neural voice en-US-AriaNeural)"));
  // Moving the clock 3 s and refreshing turns the played time from "0 s" into "3 s".
  clocks_.advance(3s);
  panel_->refresh();
  EXPECT_EQ(panel_->one_off_label()->text().toStdString(),
            "Beside the queue: 3 s  " + text + "  (neural voice en-US-AriaNeural)");
  QTest::mouseClick(panel_->skip_button(), Qt::LeftButton);
  EXPECT_TRUE(log_.wait_for("stopped " + text));
  EXPECT_TRUE(shows(panel_->one_off_label(), "Beside the queue: nothing"));
  // Skipping logs the sentence in quotes after "Skipped:".
  EXPECT_THAT(log_.events(), ::testing::Contains("log Skipped: '" + text + "'"));
}

TEST_F(NowPlayingTest, AQueuedSentenceShowsItsAgeItsVoiceAndHowLongItHasPlayed) {
  pipeline_->pause();
  pipeline_->speak_queued("long Jane Doe scored 2.5");
  // The sentence waits 10 s while paused and then plays 2 s. The label shows an age of 12 s
  // counted from queuing, and a playing time of 2 s.
  clocks_.advance(10s);
  pipeline_->resume();
  ASSERT_TRUE(log_.wait_for("play long Jane Doe scored 2.5 with files 1"));
  clocks_.advance(2s);
  EXPECT_TRUE(shows(panel_->playing_label(),
                    "Speaking: 12 s  long Jane Doe scored 2.5  (neural voice en-US-AriaNeural, playing 2 s)"));
  QTest::mouseClick(panel_->skip_button(), Qt::LeftButton);
  EXPECT_TRUE(log_.wait_for("stopped long Jane Doe scored 2.5"));
  EXPECT_TRUE(shows(panel_->playing_label(), "Speaking: nothing from the queue"));
}

struct ClosingCase {
  const char* name;
  std::vector<std::string> waiting;
  std::optional<std::string> playing;
  std::string line;
};

class SpeechQueueClosing : public ::testing::TestWithParam<ClosingCase> {};

// Closing the window drops the queue at once; the log line says what went.
TEST_P(SpeechQueueClosing, NamesWhatClosingDrops) {
  SpeechQueueState state;
  std::uint64_t id = 0;
  // Waiting sentences get ids from 1 up, and a playing sentence takes the next id.
  for (const std::string& text : GetParam().waiting) state.pending.push_back({++id, text, {}});
  if (GetParam().playing) state.playing = QueuedSentence{++id, *GetParam().playing, {}};
  EXPECT_EQ(SpeechQueuePanel::closing_text(state), GetParam().line);
}

// Each text is in single quotes, except one containing an apostrophe, which gets double quotes.
// "Empty" gives an empty string. A sentence that was only playing still reports "0 sentences
// waiting".
INSTANTIATE_TEST_SUITE_P(
    States, SpeechQueueClosing,
    ::testing::Values(
        ClosingCase{"Empty", {}, std::nullopt, ""},
        ClosingCase{"ThreeWaiting", {"Jane Doe scored 2.5", "It's Ann", "Next"}, std::nullopt,
                    "Closed with 3 sentences waiting: 'Jane Doe scored 2.5', \"It's Ann\", 'Next'"},
        ClosingCase{"OneWaitingOnePlaying", {"Next"}, "Now",
                    "Closed with 1 sentence waiting: 'Next'; cut off while speaking: 'Now'"},
        ClosingCase{"OnlyPlaying", {}, "Now", "Closed with 0 sentences waiting; cut off while speaking: 'Now'"}),
    testing::CaseName());

TEST(SpeechQueueClosingLine, ALongQueueIsNamedUpToTheLogLinesLengthAndCounted) {
  SpeechQueueState state;
  // 200 sentences of 1000 characters each come to 200,000 characters, far more than one line may
  // hold.
  for (std::uint64_t id = 1; id <= 200; ++id) state.pending.push_back({id, std::string(1000, 'a'), {}});
  const std::string line = SpeechQueuePanel::closing_text(state);
  EXPECT_LT(line.size(), 70'000U);
  EXPECT_THAT(line, ::testing::StartsWith("Closed with 200 sentences waiting: 'aaa"));
  // The texts hold no commas, so each separator adds one comma. Commas plus one is the number of
  // sentences named, and the rest are counted in "and N more".
  const std::size_t named = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
  EXPECT_THAT(line, ::testing::EndsWith("' and " + std::to_string(200 - named) + " more"));
}

}  // namespace
}  // namespace tamsel
