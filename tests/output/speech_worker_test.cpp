// The "TTSWorker" thread draining tts_queue, and one-off speech threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/speech_pipeline.h"
#include "speech_doubles.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Each test builds one pipeline whose scripted engine and player share log_ and write into dir_.
// Members are destroyed in reverse order, so pipeline_ and its threads end before the log and the
// folder they use.
class SpeechWorkerTest : public ::testing::Test {
 protected:
  // `held` plays until `until` has been played.
  void make_pipeline(const std::string& held = "", const std::string& until = "") {
    SpeechParts parts;
    parts.engine = std::make_unique<ScriptedEngine>(log_, "neural");
    parts.player = std::make_unique<ScriptedPlayer>(log_, dir_.path(), held, until);
    parts.directory = dir_.path();
    parts.file_wait = std::chrono::milliseconds(200);
    // Pipeline log lines and console lines go into the same log with "log " and "console "
    // prefixes, so they can be ordered against engine and player events.
    parts.lines = log_.lines();
    pipeline_ = std::make_unique<SpeechPipeline>(std::move(parts));
  }

  // The engine's and the player's events only.
  std::vector<std::string> sounds() const {
    std::vector<std::string> found;
    for (const std::string& event : log_.events())
      if (!starts_with(event, "log ") && !starts_with(event, "console ")) found.push_back(event);
    return found;
  }

  std::size_t position(const std::string& event) const {
    const auto events = log_.events();
    // Returns events.size() for an event that never came, so an EXPECT_LT on a missing event
    // fails.
    return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) - events.begin());
  }

  TempWorkDir dir_;
  EventLog log_;
  std::unique_ptr<SpeechPipeline> pipeline_;
};

TEST_F(SpeechWorkerTest, QueuedTextsAreSpokenInOrderEachRenderedAfterThePreviousOnePlayed) {
  make_pipeline();
  pipeline_->start_tts_worker();
  pipeline_->speak_queued("A");
  pipeline_->speak_queued("B");
  ASSERT_TRUE(log_.wait_for("played B"));
  // "files 1", then "files 2" counts the announcement files present when each playback starts. B
  // is rendered only after A has been played.
  EXPECT_THAT(sounds(), ElementsAre("neural renders A as en-US-AriaNeural", "play A with files 1", "played A",
                                    "neural renders B as en-US-AriaNeural", "play B with files 2", "played B"));
  // B's rotation follows its playback: the pipeline's end waits for it.
  pipeline_.reset();
  EXPECT_EQ(announcement_files(dir_.path()), 1);
}

TEST_F(SpeechWorkerTest, TheWorkerAndTheQueueReportWhatTheyDo) {
  make_pipeline();
  pipeline_->start_tts_worker();
  // The second call only logs "already running" and does not start a second worker.
  pipeline_->start_tts_worker();
  pipeline_->speak_queued("Doe, Jane");
  ASSERT_TRUE(log_.wait_for("played Doe, Jane"));
  EXPECT_THAT(log_.events(), IsSupersetOf({"console Started TTS worker", "console TTS worker already running",
                                           "console TTS worker started in thread TTSWorker",
                                           "log speak_queued called on MainThread: 'Doe, Jane'"}));
  EXPECT_LT(position("console TTS worker got text in TTSWorker: 'Doe, Jane'"),
            position("log speak() entered on thread TTSWorker: 'Doe, Jane'"));
  EXPECT_LT(position("log speak() entered on thread TTSWorker: 'Doe, Jane'"), log_.events().size());
}

TEST_F(SpeechWorkerTest, NothingThatHappensToOneTextEndsTheWorker) {
  make_pipeline();
  pipeline_->start_tts_worker();
  // Each text hits a different failure: the engine throws a std::exception, throws a non-std
  // value, writes no file, or the player throws. B being played shows the worker survived all
  // four.
  for (const char* text : {"fail to render", "throw", "ghost", "bad sound", "B"}) pipeline_->speak_queued(text);
  ASSERT_TRUE(log_.wait_for("played B"));
  EXPECT_THAT(log_.events(), Contains("console TTS generation failed: neural refused fail to render"));
}

TEST_F(SpeechWorkerTest, QueuingNeverWaitsAndAOneOffTextPlaysOverTheQueuedOne) {
  // A's playback blocks until X has been played, which keeps the worker busy.
  make_pipeline("A", "X");
  pipeline_->start_tts_worker();
  pipeline_->speak_queued("A");
  ASSERT_TRUE(log_.wait_for("play A with files 1"));
  // The worker is held in A's playback: this returns at once and waits in the queue.
  pipeline_->speak_queued("B");
  // A queue size of 1 shows that B was queued while the worker was still held in A.
  EXPECT_THAT(log_.events(), Contains("log Queue size now: 1"));
  // X is rendered and played on its own thread, TTSAsync-1, while the worker waits. Playing X is
  // what releases A.
  pipeline_->speak_async("X");
  ASSERT_TRUE(log_.wait_for("played B"));
  // X's file rotation runs on its own thread and may come before or after B starts playing.
  EXPECT_THAT(sounds(), ElementsAre("neural renders A as en-US-AriaNeural", "play A with files 1",
                                    "neural renders X as en-US-AriaNeural", "play X with files 2", "played X",
                                    "played A", "neural renders B as en-US-AriaNeural",
                                    AnyOf("play B with files 2", "play B with files 3"), "played B"));
  EXPECT_THAT(log_.events(), Contains("log speak() entered on thread TTSAsync-1: 'X'"));
}

}  // namespace
}  // namespace tamsel::testing
