// The "TTSWorker" thread draining tts_queue, and one-off speech threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "output/speech/speech_pipeline.h"
#include "speech_doubles.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Each test builds its own pipeline over a scripted engine and player that both write to log_, so
// rendering and playing can be read back in order from one event list. Members are destroyed in
// reverse order of declaration, so pipeline_ goes before log_ and dir_, while the directory it
// writes into still exists.
class SpeechWorkerTest : public ::testing::Test {
 protected:
  // `held` plays until `until` has been played.
  void make_pipeline(const std::string& held = "", const std::string& until = "") {
    SpeechParts parts;
    parts.engine = std::make_unique<ScriptedEngine>(log_, "neural");
    parts.player = std::make_unique<ScriptedPlayer>(log_, dir_.path(), held, until);
    parts.directory = dir_.path();
    parts.file_wait = std::chrono::milliseconds(200);
    parts.lines = log_.lines();
    // Assigning pipeline_ destroys any pipeline an earlier call made. Every test here calls this
    // once, before it starts the worker.
    pipeline_ = std::make_unique<SpeechPipeline>(std::move(parts));
  }

  // The engine's and the player's events only.
  std::vector<std::string> sounds() const {
    // Drops every event starting "log " or "console ". What is left are the renders and plays, so
    // ElementsAre can check their exact order without the text lines that fall between them.
    std::vector<std::string> found;
    for (const std::string& event : log_.events())
      if (!starts_with(event, "log ") && !starts_with(event, "console ")) found.push_back(event);
    return found;
  }

  // Gives the index of the first exact match in a snapshot of the events. An event that never came
  // gives events.size(), one past the end, so comparing against the size proves the event is
  // there.
  std::size_t position(const std::string& event) const {
    const auto events = log_.events();
    return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) - events.begin());
  }

  TempWorkDir dir_;
  EventLog log_;
  std::unique_ptr<SpeechPipeline> pipeline_;
};

// Two texts are queued at once, yet B is not rendered until "played A": the worker takes one text,
// renders and plays it, then takes the next.
TEST_F(SpeechWorkerTest, QueuedTextsAreSpokenInOrderEachRenderedAfterThePreviousOnePlayed) {
  make_pipeline();
  pipeline_->start_tts_worker();
  pipeline_->speak_queued("A");
  pipeline_->speak_queued("B");
  ASSERT_TRUE(log_.wait_for("played B"));
  EXPECT_THAT(sounds(), ElementsAre("neural renders A as en-US-AriaNeural", "play A with files 1", "played A",
                                    "neural renders B as en-US-AriaNeural", "play B with files 2", "played B"));
  // B's rotation follows its playback: the pipeline's end waits for it.
  pipeline_.reset();
  // Only one announcement file remains after both texts, because B's rotation ran before the reset
  // pipeline was gone.
  EXPECT_EQ(announcement_files(dir_.path()), 1);
}

// The second start_tts_worker call finds the worker running and reports that instead of starting
// another thread.
TEST_F(SpeechWorkerTest, TheWorkerAndTheQueueReportWhatTheyDo) {
  make_pipeline();
  pipeline_->start_tts_worker();
  pipeline_->start_tts_worker();
  pipeline_->speak_queued("Doe, Jane");
  ASSERT_TRUE(log_.wait_for("played Doe, Jane"));
  EXPECT_THAT(log_.events(), IsSupersetOf({"console Started TTS worker", "console TTS worker already running",
                                           "console TTS worker started in thread TTSWorker",
                                           "log speak_queued called on MainThread: 'Doe, Jane'"}));
  // The worker reports that it took the text before speak() is entered on its thread. An absent
  // event would sit at the end, so the order check also needs the next line.
  EXPECT_LT(position("console TTS worker got text in TTSWorker: 'Doe, Jane'"),
            position("log speak() entered on thread TTSWorker: 'Doe, Jane'"));
  EXPECT_LT(position("log speak() entered on thread TTSWorker: 'Doe, Jane'"), log_.events().size());
}

// The first four texts are ones the scripted doubles react to by name. B being played afterwards
// shows that the worker went on draining the queue after each of them.
TEST_F(SpeechWorkerTest, NothingThatHappensToOneTextEndsTheWorker) {
  make_pipeline();
  pipeline_->start_tts_worker();
  for (const char* text : {"fail to render", "throw", "ghost", "bad sound", "B"}) pipeline_->speak_queued(text);
  ASSERT_TRUE(log_.wait_for("played B"));
  // A refused render comes out as one console line and is not lost.
  EXPECT_THAT(log_.events(), Contains("console TTS generation failed: neural refused fail to render"));
}

TEST_F(SpeechWorkerTest, QueuingNeverWaitsAndAOneOffTextPlaysOverTheQueuedOne) {
  // A's playback is held until X has been played, so the worker stays inside A while B waits and X
  // plays on a thread of its own.
  make_pipeline("A", "X");
  pipeline_->start_tts_worker();
  pipeline_->speak_queued("A");
  ASSERT_TRUE(log_.wait_for("play A with files 1"));
  // The worker is held in A's playback: this returns at once and waits in the queue.
  pipeline_->speak_queued("B");
  // Queue size 1 shows that B is waiting and that speak_queued returned while the worker was busy.
  EXPECT_THAT(log_.events(), Contains("log Queue size now: 1"));
  // speak_async does not pass through the queue: X is rendered and played inside A's playback, and
  // A finishes only after "played X".
  pipeline_->speak_async("X");
  ASSERT_TRUE(log_.wait_for("played B"));
  // X's file rotation runs on its own thread and may come before or after B starts playing.
  EXPECT_THAT(sounds(), ElementsAre("neural renders A as en-US-AriaNeural", "play A with files 1",
                                    "neural renders X as en-US-AriaNeural", "play X with files 2", "played X",
                                    "played A", "neural renders B as en-US-AriaNeural",
                                    AnyOf("play B with files 2", "play B with files 3"), "played B"));
  // One-off texts are spoken on threads named TTSAsync-N, never on the worker.
  EXPECT_THAT(log_.events(), Contains("log speak() entered on thread TTSAsync-1: 'X'"));
}

TEST_F(SpeechWorkerTest, AHugeTextIsCutForTheVoicesWithOneLineAndTheNextTextIsSpoken) {
  make_pipeline();
  pipeline_->start_tts_worker();
  std::string huge;
  for (int i = 0; i < 500'000; ++i) huge += "\u00e9";
  pipeline_->speak_queued(huge);
  pipeline_->speak_queued("B");
  ASSERT_TRUE(log_.wait_for("played B"));
  std::string spoken;
  for (std::size_t i = 0; i < SpeechPipeline::MAX_SPOKEN_CHARACTERS; ++i) spoken += "\u00e9";
  EXPECT_THAT(log_.events(), Contains("neural renders " + spoken + " as en-US-AriaNeural"));
  // The cut text goes to the voice, and speak()'s entry line keeps the whole composed text.
  EXPECT_THAT(log_.events(), Contains("log Spoken text cut after 500 characters; 499500 characters are not spoken"));
  // The lines about the text keep it as composed.
  EXPECT_THAT(log_.events(), Contains("log speak() entered on thread TTSWorker: '" + huge + "'"));
}

// Speaks nothing until the gate opens.
class GatedEngine : public VoiceEngine {
 public:
  // The future is shared so that several one-off threads can each wait on the same gate. Every
  // speak_into blocks until the promise is set, then hands the text over as its mp3 bytes.
  explicit GatedEngine(std::shared_future<void> gate) : gate_(std::move(gate)) {}
  void speak_into(const std::string& text, const std::string& /*voice*/, SoundSink& sound) override {
    gate_.wait();
    sound.mp3(text);
  }

 private:
  std::shared_future<void> gate_;
};

std::size_t thread_count() {
  // On Linux every entry under /proc/self/task is one thread of this process, so counting the
  // entries counts the threads.
  const std::filesystem::path tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks), {}));
}

// A pipeline whose voice speaks nothing until `gate` opens.
std::unique_ptr<SpeechPipeline> gated_pipeline(EventLog& log, std::promise<void>& gate,
                                               const std::filesystem::path& directory) {
  SpeechParts parts;
  // A promise's future can be taken only once, so each gated pipeline needs a promise of its own.
  parts.engine = std::make_unique<GatedEngine>(gate.get_future().share());
  parts.player = std::make_unique<ScriptedPlayer>(log, directory);
  parts.directory = directory;
  parts.lines = log.lines();
  return std::make_unique<SpeechPipeline>(std::move(parts));
}

std::size_t count_starting(const std::vector<std::string>& events, const std::string& start) {
  // Counts the events that begin with start. It is used to prove that a line came exactly once, or
  // that all kept texts played.
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [&start](const std::string& event) { return event.starts_with(start); }));
}

// The number of one-off texts the pipeline takes while none can finish: those speaking plus those
// waiting. Anything past this is dropped.
constexpr std::size_t kOneOffsKept = SpeechPipeline::MAX_ONE_OFF_VOICES + SpeechPipeline::MAX_ONE_OFF_WAITING;

TEST(SpeechOneOffs, AFloodUsesAFewThreadsLetsSomeWaitAndDropsTheRestWithALineAsItBeginsAndEnds) {
  TempWorkDir dir;
  EventLog log;
  std::promise<void> open_gate;
  auto pipeline = gated_pipeline(log, open_gate, dir.path());

  const std::size_t threads_before = thread_count();
  constexpr std::size_t flood = 500;
  // All 500 texts are sent while the gate is closed. The expected lines show 3 speaking and 16
  // waiting, so 19 are kept and 481 are dropped.
  for (std::size_t i = 0; i < flood; ++i) pipeline->speak_async("T" + std::to_string(i));
  // Each one-off speaking has its thread and, once its sound comes, a player's.
  EXPECT_LE(thread_count(), threads_before + 2 * SpeechPipeline::MAX_ONE_OFF_VOICES);

  // The gate opens only after the thread count has been checked, so no one-off voice could finish
  // and free its thread before then.
  open_gate.set_value();
  ASSERT_TRUE(log.wait_for("played T" + std::to_string(kOneOffsKept - 1)));
  // The events are read only after the pipeline is destroyed, after the last kept text has played.
  pipeline.reset();

  const auto events = log.events();
  EXPECT_EQ(count_starting(events, "played T"), kOneOffsKept);
  // Only the first dropped text, the one numbered kOneOffsKept, gets a line. Later drops stay
  // silent until the closing line counts them all, 500 - 19 = 481.
  EXPECT_THAT(events, Contains("log One-off speech dropped: 3 speaking and 16 waiting already: 'T" +
                               std::to_string(kOneOffsKept) + "'"));
  EXPECT_EQ(count_starting(events, "log One-off speech dropped: "), 1U);
  EXPECT_THAT(events, Contains("log One-off speech takes texts again after dropping " +
                               std::to_string(flood - kOneOffsKept) + " while 3 spoke and 16 waited"));
  EXPECT_EQ(count_starting(events, "log One-off speech takes texts again"), 1U);
}

TEST(SpeechOneOffs, OneTextDroppedAloneIsTheLineAsTheFloodBeginsAndNoOther) {
  TempWorkDir dir;
  EventLog log;
  std::promise<void> open_gate;
  auto pipeline = gated_pipeline(log, open_gate, dir.path());
  // kOneOffsKept + 1 texts drop exactly one. The count below allows one "One-off speech" line in
  // all, so no "takes texts again" line follows a drop of one.
  for (std::size_t i = 0; i <= kOneOffsKept; ++i) pipeline->speak_async("U" + std::to_string(i));
  open_gate.set_value();
  ASSERT_TRUE(log.wait_for("played U" + std::to_string(kOneOffsKept - 1)));
  pipeline.reset();

  const auto events = log.events();
  EXPECT_THAT(events, Contains("log One-off speech dropped: 3 speaking and 16 waiting already: 'U" +
                               std::to_string(kOneOffsKept) + "'"));
  EXPECT_EQ(count_starting(events, "log One-off speech"), 1U);
}

}  // namespace
}  // namespace tamsel::testing
