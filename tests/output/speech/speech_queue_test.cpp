// The operator's hold on the speech queue: what waits, pause and resume,
// skip, removing and clearing, the age limit, one voice at a time, and the
// pronunciations handed to the voices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/text.h"
#include "output/speech/speech_pipeline.h"
#include "speech_doubles.h"
#include "support/manual_clocks.h"

namespace tamsel::testing {
namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Builds a pipeline with a running worker for each test and logs every queue change, so waits and
// orderings can be checked through one log.
class SpeechQueueTest : public ::testing::Test {
 protected:
  // `held` plays until `until` has been played.
  SpeechPipeline& make_pipeline(const std::string& held = "", const std::string& until = "",
                                const std::function<void(SpeechParts&)>& adjust = {}) {
    SpeechParts parts;
    parts.engine = std::make_unique<ScriptedEngine>(log_, "neural");
    // The fallback refuses only texts starting with "failtoo", and its empty `breaks` setting
    // means no text makes it break off.
    parts.fallback = std::make_unique<ScriptedEngine>(log_, "local", "failtoo", "");
    parts.player = std::make_unique<ScriptedPlayer>(log_, dir_.path(), held, until);
    parts.directory = dir_.path();
    parts.lines = log_.lines();
    if (adjust) adjust(parts);
    // The manual clocks let a test make queued texts older with clocks_.advance instead of real
    // waiting.
    pipeline_ = std::make_unique<SpeechPipeline>(std::move(parts), clocks_.clocks());
    pipeline_->set_queue_observer([this] { log_.add("queue changed"); });
    pipeline_->start_tts_worker();
    return *pipeline_;
  }

  // The engines' and the player's events, and the lines that start with one of `prefixes`.
  std::vector<std::string> sounds_and(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> found;
    for (const std::string& event : log_.events()) {
      // Keeps the engines' and the player's events and drops log lines, console lines and
      // queue-change notes. Any line matching one of the prefixes is kept as well, so an empty
      // list leaves only the sounds.
      bool wanted = !starts_with(event, "log ") && !starts_with(event, "console ") && event != "queue changed";
      for (const char* prefix : prefixes) wanted = wanted || starts_with(event, prefix);
      if (wanted) found.push_back(event);
    }
    return found;
  }

  static std::vector<std::string> texts(const std::vector<QueuedText>& entries) {
    std::vector<std::string> found;
    for (const QueuedText& entry : entries) found.push_back(entry.text);
    return found;
  }

  TempWorkDir dir_;
  EventLog log_;
  ManualClocks clocks_;
  std::unique_ptr<SpeechPipeline> pipeline_;
};

// A is held in playback until X has played. That keeps A playing while B and C wait, so the view
// can be read at that moment. The one-off X then plays and releases A, after which B and C follow.
TEST_F(SpeechQueueTest, TheViewShowsThePlayingTextAndTheWaitingOnesInOrderWithIdsAndTimes) {
  SpeechPipeline& pipeline = make_pipeline("A", "X");
  const auto before = clocks_.wall_now();
  pipeline.speak_queued("A");
  ASSERT_TRUE(log_.wait_for("play A with files 1"));
  pipeline.speak_queued("B");
  pipeline.speak_queued("C");
  const SpeechQueueView view = pipeline.queue_view();
  ASSERT_TRUE(view.playing.has_value());
  EXPECT_EQ(view.playing->text, "A");
  EXPECT_THAT(texts(view.pending), ElementsAre("B", "C"));
  EXPECT_LT(view.playing->id, view.pending[0].id);
  EXPECT_LT(view.pending[0].id, view.pending[1].id);
  EXPECT_GE(view.pending[0].queued_at, before);
  EXPECT_LE(view.pending[0].queued_at, view.pending[1].queued_at);
  EXPECT_FALSE(view.paused);
  pipeline.speak_async("X");
  ASSERT_TRUE(log_.wait_for("played C"));
  // Destroying the pipeline before counting makes sure every change has been reported. Three
  // queued texts, each queued, taken and ended, give at least 9 notes.
  pipeline_.reset();
  // Queued, taken, ended: the observer heard of each change.
  const auto events = log_.events();
  EXPECT_GE(std::count(events.begin(), events.end(), "queue changed"), 9);
}

// The console reads the view every second: sentences with a huge name cost it
// no more than they show, while the queue keeps them whole for the voices.
TEST_F(SpeechQueueTest, TheViewCutsLongTextsAsThePanelsShowThemAndTheQueueKeepsThemWhole) {
  // One million characters, far more than any panel shows.
  const std::string name(1'000'000, 'n');
  SpeechPipeline& pipeline = make_pipeline("A", "X");
  pipeline.speak_queued("A");
  ASSERT_TRUE(log_.wait_for("play A with files 1"));
  // Pausing keeps the three long sentences waiting while the view is read.
  pipeline.pause();
  for (int sentence = 0; sentence < 3; ++sentence) pipeline.speak_queued("Score for " + name);
  const SpeechQueueView view = pipeline.queue_view();
  ASSERT_EQ(view.pending.size(), 3u);
  for (const QueuedText& entry : view.pending) EXPECT_EQ(entry.text, cut_for_display("Score for " + name));
  // The cut text stays within a hundred characters of the panel limit, although the original is
  // over a million.
  EXPECT_LT(view.pending[0].text.size(), MAX_PANEL_CHARACTERS + 100);
  // The cleared entries come back with their full text, which proves the queue itself never cut
  // them.
  const std::vector<QueuedText> cleared = pipeline.clear_pending();
  ASSERT_EQ(cleared.size(), 3u);
  EXPECT_EQ(cleared[0].text, "Score for " + name);
  // Playing X releases the held A so that the test can end.
  pipeline.speak_async("X");
  ASSERT_TRUE(log_.wait_for("played A"));
}

// A keeps playing after the pause because it is held. X, a one-off, plays and releases it, and B
// starts only after resume().
TEST_F(SpeechQueueTest, PauseLetsTheTextPlayingEndAndHoldsTheNextUntilResumed) {
  SpeechPipeline& pipeline = make_pipeline("A", "X");
  pipeline.speak_queued("A");
  ASSERT_TRUE(log_.wait_for("play A with files 1"));
  pipeline.pause();
  pipeline.speak_queued("B");
  pipeline.speak_async("X");
  ASSERT_TRUE(log_.wait_for("played A"));
  EXPECT_TRUE(pipeline.queue_view().paused);
  EXPECT_THAT(texts(pipeline.queue_view().pending), ElementsAre("B"));
  pipeline.resume();
  ASSERT_TRUE(log_.wait_for("played B"));
  EXPECT_THAT(sounds_and({"log Speech queue"}), ElementsAre("neural renders A as en-US-AriaNeural", "play A with files 1",
                                        "log Speech queue paused: the sentence playing ends, the next ones wait",
                                        "neural renders X as en-US-AriaNeural", "play X with files 2", "played X",
                                        "played A", "log Speech queue resumed", "neural renders B as en-US-AriaNeural",
                                        // X's file rotation runs on its own thread.
                                        AnyOf("play B with files 2", "play B with files 3"), "played B"));
}

// The first skip finds nothing playing and only logs so. The second stops "long A", which the
// scripted player keeps playing until its sound is stopped, and the worker then goes on with B.
TEST_F(SpeechQueueTest, SkipStopsTheTextPlayingNowAndTheWorkerGoesOn) {
  SpeechPipeline& pipeline = make_pipeline();
  pipeline.skip();
  pipeline.speak_queued("long A");
  ASSERT_TRUE(log_.wait_for("play long A with files 1"));
  pipeline.speak_queued("B");
  pipeline.skip();
  ASSERT_TRUE(log_.wait_for("played B"));
  EXPECT_THAT(sounds_and({"log Skip", "log Nothing"}), ElementsAre("log Nothing to skip: no queued sentence is playing",
                                                  "neural renders long A as en-US-AriaNeural",
                                                  "play long A with files 1", "log Skipped: 'long A'",
                                                  "stopped long A", "neural renders B as en-US-AriaNeural",
                                                  "play B with files 2", "played B"));
  // A skip is not a failure of the voice: no failure line, no fallback.
  EXPECT_THAT(log_.events(), Not(Contains("local renders long A as en-US-AriaNeural")));
  // Once the pipeline is gone, only B's file is left, because long A's file was rotated away.
  pipeline_.reset();
  // A value of 1 means the skipped text's file did not survive beside B's file.
  EXPECT_EQ(announcement_files(dir_.path()), 1);
}

// While paused, the sentence stays waiting, so clear_pending can drop it. restore_pending puts it
// back ahead of "Later", which was queued after the clear.
TEST_F(SpeechQueueTest, AClearLogsEveryTextItDropsAndCanBeUndoneAheadOfLaterTexts) {
  SpeechPipeline& pipeline = make_pipeline();
  pipeline.pause();
  pipeline.speak_queued("Jane Doe scored 2.5");
  std::vector<QueuedText> dropped = pipeline.clear_pending();
  EXPECT_THAT(texts(dropped), ElementsAre("Jane Doe scored 2.5"));
  pipeline.speak_queued("Later");
  pipeline.restore_pending(std::move(dropped));
  EXPECT_THAT(texts(pipeline.queue_view().pending), ElementsAre("Jane Doe scored 2.5", "Later"));
  EXPECT_THAT(log_.events(), Contains("log Speech queue cleared: 1 waiting sentence removed"));
  EXPECT_THAT(log_.events(), Contains("log Cleared from the speech queue: 'Jane Doe scored 2.5'"));
  EXPECT_THAT(log_.events(), Contains("log Speech queue clear undone: 1 waiting sentence back in the queue"));
  pipeline.resume();
  ASSERT_TRUE(log_.wait_for("played Later"));
  EXPECT_THAT(sounds_and({}), ElementsAre("neural renders Jane Doe scored 2.5 as en-US-AriaNeural",
                                          "play Jane Doe scored 2.5 with files 1", "played Jane Doe scored 2.5",
                                          "neural renders Later as en-US-AriaNeural", "play Later with files 2",
                                          "played Later"));
}

// A one-off appears in one_offs, not as the queued text playing. A skip stops it without the
// "nothing to skip" line, which shows that the skip found it.
TEST_F(SpeechQueueTest, AOneOffTextIsShownWhileItPlaysAndSkipStopsItToo) {
  SpeechPipeline& pipeline = make_pipeline();
  pipeline.speak_async("long Boat is in the course");
  ASSERT_TRUE(log_.wait_for("play long Boat is in the course with files 1"));
  const SpeechQueueView view = pipeline.queue_view();
  EXPECT_FALSE(view.playing.has_value());
  ASSERT_EQ(view.one_offs.size(), 1u);
  EXPECT_EQ(view.one_offs[0].text, "long Boat is in the course");
  pipeline.skip();
  ASSERT_TRUE(log_.wait_for("stopped long Boat is in the course"));
  EXPECT_THAT(log_.events(), Contains("log Skipped: 'long Boat is in the course'"));
  pipeline_.reset();  // waits for the one-off thread
  EXPECT_THAT(log_.events(), Not(Contains("log Nothing to skip: no queued sentence is playing")));
}

// Removing C a second time returns false and logs that it is no longer waiting. The clear then
// drops the remaining three (B, D, E). F, queued afterwards, plays once X releases the held A.
TEST_F(SpeechQueueTest, WaitingTextsCanBeRemovedOneByOneOrAllAtOnce) {
  SpeechPipeline& pipeline = make_pipeline("A", "X");
  pipeline.speak_queued("A");
  ASSERT_TRUE(log_.wait_for("play A with files 1"));
  for (const char* text : {"B", "C", "D", "E"}) pipeline.speak_queued(text);
  const std::vector<QueuedText> waiting = pipeline.queue_view().pending;
  EXPECT_TRUE(pipeline.remove_pending(waiting[1].id));
  EXPECT_FALSE(pipeline.remove_pending(waiting[1].id));
  EXPECT_THAT(texts(pipeline.queue_view().pending), ElementsAre("B", "D", "E"));
  pipeline.clear_pending();
  EXPECT_THAT(pipeline.queue_view().pending, IsEmpty());
  pipeline.speak_queued("F");
  pipeline.speak_async("X");
  ASSERT_TRUE(log_.wait_for("played F"));
  EXPECT_THAT(log_.events(), Contains("log Removed from the speech queue: 'C'"));
  EXPECT_THAT(log_.events(), Contains("log Not removed: sentence " + std::to_string(waiting[1].id) +
                                      " is no longer waiting"));
  EXPECT_THAT(log_.events(), Contains("log Speech queue cleared: 3 waiting sentences removed"));
  EXPECT_THAT(sounds_and({}), ElementsAre("neural renders A as en-US-AriaNeural", "play A with files 1",
                                              "neural renders X as en-US-AriaNeural", "play X with files 2",
                                              "played X", "played A", "neural renders F as en-US-AriaNeural",
                                              AnyOf("play F with files 2", "play F with files 3"), "played F"));
}

// With an age limit of 1000 ms, "stale" waits behind the held A. The manual clock then moves 1100
// ms, so "stale" is too old when its turn comes and is dropped unrendered; its line shows the wait
// as "1 s". "fresh" is queued after the move, so its wait stays near zero.
TEST_F(SpeechQueueTest, ATextWhoseTurnComesTooLateIsDropped) {
  SpeechPipeline& pipeline =
      make_pipeline("A", "X", [](SpeechParts& parts) { parts.max_queue_age = std::chrono::milliseconds(1000); });
  pipeline.speak_queued("A");
  ASSERT_TRUE(log_.wait_for("play A with files 1"));
  pipeline.speak_queued("stale");
  clocks_.advance(std::chrono::milliseconds(1100));
  pipeline.speak_queued("fresh");
  pipeline.speak_async("X");
  ASSERT_TRUE(log_.wait_for("played fresh"));
  EXPECT_THAT(log_.events(), Contains("log Dropped from the speech queue after waiting 1 s: 'stale'"));
  EXPECT_THAT(log_.events(), Not(Contains("neural renders stale as en-US-AriaNeural")));
}

// X enters speak() on its own thread at once, but the expected events show that it renders only
// after "long A" has been stopped by the skip.
TEST_F(SpeechQueueTest, WithOneVoiceAtATimeAOneOffTextWaitsForTheQueuedOnePlaying) {
  SpeechPipeline& pipeline = make_pipeline("", "", [](SpeechParts& parts) { parts.one_voice_at_a_time = true; });
  pipeline.speak_queued("long A");
  ASSERT_TRUE(log_.wait_for("play long A with files 1"));
  pipeline.speak_async("X");
  ASSERT_TRUE(log_.wait_for("log speak() entered on thread TTSAsync-1: 'X'"));
  pipeline.skip();
  ASSERT_TRUE(log_.wait_for("played X"));
  EXPECT_THAT(sounds_and({}), ElementsAre("neural renders long A as en-US-AriaNeural", "play long A with files 1",
                                              "stopped long A", "neural renders X as en-US-AriaNeural",
                                              "play X with files 2", "played X"));
}

// online_retry is zero, so after neural refuses "fail Coal-break" the second text is rendered by
// neural again, as the expected events show. Both voices get the transformed text, while the
// speak() line shows the composed one.
TEST_F(SpeechQueueTest, PronunciationsReachEveryVoiceButTheLinesKeepTheComposedText) {
  SpeechPipeline& pipeline =
      make_pipeline("", "", [](SpeechParts& parts) { parts.online_retry = std::chrono::milliseconds(0); });
  pipeline.set_text_transform([](const std::string& text) { return text == "fail Kolbreck" ? "fail Coal-break" : "Coal-break"; });
  pipeline.speak("fail Kolbreck");
  // An empty transform hands the text over unchanged, so "Kolbreck" reaches neural as it was
  // composed.
  pipeline.set_text_transform({});
  pipeline.speak("Kolbreck");
  EXPECT_THAT(sounds_and({"log speak()"}),
              ElementsAre("log speak() entered on thread MainThread: 'fail Kolbreck'",
                          "neural renders fail Coal-break as en-US-AriaNeural",
                          "local renders fail Coal-break as en-US-AriaNeural", "play fail Coal-break with files 1",
                          "played fail Coal-break", "log speak() entered on thread MainThread: 'Kolbreck'",
                          "neural renders Kolbreck as en-US-AriaNeural", "play Kolbreck with files 2",
                          "played Kolbreck"));
}

// Re-init with changed speech settings: the text playing ends with the voice
// it began with, the next one speaks with the new voice and queue settings.
TEST_F(SpeechQueueTest, NewPartsSpeakFromTheNextTextOn) {
  // New parts arrive while "long A" plays. The skip ends long A with neural, and B is the first
  // text rendered by cloud with the new voice.
  SpeechPipeline& pipeline = make_pipeline();
  pipeline.speak_queued("long A");
  ASSERT_TRUE(log_.wait_for("play long A with files 1"));
  SpeechParts changed;
  changed.engine = std::make_unique<ScriptedEngine>(log_, "cloud");
  changed.player = std::make_unique<ScriptedPlayer>(log_, dir_.path());
  changed.voice = "en-GB-SoniaNeural";
  changed.directory = dir_.path();
  changed.one_voice_at_a_time = true;
  pipeline.use_parts(std::move(changed));
  pipeline.speak_queued("B");
  pipeline.skip();
  ASSERT_TRUE(log_.wait_for("played B"));
  EXPECT_THAT(sounds_and({}), ElementsAre("neural renders long A as en-US-AriaNeural", "play long A with files 1",
                                              "stopped long A", "cloud renders B as en-GB-SoniaNeural",
                                              "play B with files 2", "played B"));
  // Parts with nothing in them are rejected with invalid_argument, and the cloud voice stays in
  // use, as C shows.
  EXPECT_THROW(pipeline.use_parts(SpeechParts{}), std::invalid_argument);
  pipeline.speak("C");
  EXPECT_TRUE(log_.wait_for("cloud renders C as en-GB-SoniaNeural"));
}

}  // namespace
}  // namespace tamsel::testing
