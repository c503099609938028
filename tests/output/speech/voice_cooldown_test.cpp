// The online voice's cool-down: after a failure the fallback speaks at once
// for a while, then one text tries the online voice again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/speech/voice_cooldown.h"
#include "output/speech/voice_neural.h"
#include "peers/fake_read_aloud_server.h"
#include "speech_doubles.h"
#include "support/case_name.h"
#include "support/manual_clocks.h"
#include "voice_fixture.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

// One step on a clock that the test moves: at `at_ms`, a text asks which
// voice speaks and then reports how the online voice did.
struct Step {
  // Milliseconds on the manual steady clock, counted from its zero point.
  int at_ms;
  bool online_tried;  // what try_online() answers
  // none reports nothing after try_online. untold calls online_untold, which the cases use for a
  // retry that never reached the online voice.
  enum Outcome { spoke, failed, untold, none } outcome;
};

struct CooldownCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> lines;
  // One entry for each time the observer is called, in order. A failed retry that adds no entry
  // shows that it caused no change.
  std::vector<bool> observed;  // VoiceState::online on each change
};

class VoiceCooldownTest : public ::testing::TestWithParam<CooldownCase> {};

TEST_P(VoiceCooldownTest, SetsTheOnlineVoiceAsideAndTriesItAgainOnce) {
  Steady::time_point now{};
  std::vector<std::string> lines;
  std::vector<bool> observed;
  // The wall clock is the steady clock's offset from zero carried onto the wall epoch, so the
  // observer can check since against now exactly.
  VoiceCooldown cooldown(
      std::chrono::milliseconds(60000), [&](const std::string& line) { lines.push_back(line); },
      Clocks{[&] { return now; }, [&] { return Wall::time_point{} + (now - Steady::time_point{}); }});
  cooldown.set_observer([&](const VoiceState& state) {
    observed.push_back(state.online);
    EXPECT_EQ(state.since, Wall::time_point{} + (now - Steady::time_point{}));
  });
  // Each step moves now first, so try_online and the report after it both see the step's time.
  for (const Step& step : GetParam().steps) {
    now = Steady::time_point{} + std::chrono::milliseconds(step.at_ms);
    SCOPED_TRACE("step at " + std::to_string(step.at_ms) + " ms");
    // ASSERT stops the case at the first wrong answer, since later steps depend on the state that
    // answer left.
    ASSERT_EQ(cooldown.try_online(), step.online_tried);
    if (step.outcome == Step::spoke) cooldown.online_spoke();
    if (step.outcome == Step::failed) cooldown.online_failed();
    if (step.outcome == Step::untold) cooldown.online_untold();
  }
  EXPECT_THAT(lines, ElementsAreArray(GetParam().lines));
  EXPECT_THAT(observed, ElementsAreArray(GetParam().observed));
}

const std::string SET_ASIDE = "The online voice failed and is set aside for 60 s: the fallback voice speaks until then";
const std::string BACK = "The online voice is back";

// With a 60000 ms cool-down after a failure at 0, the answer is false at 1 and 59999 and true at
// 60000: a cool-down ends at exactly its length. At 60001 only a retry that is still pending keeps
// the answer false.
INSTANTIATE_TEST_SUITE_P(
    Clock, VoiceCooldownTest,
    ::testing::Values(
        CooldownCase{"a_voice_that_speaks_stays_online", {{0, true, Step::spoke}, {1, true, Step::spoke}}, {}, {}},
        CooldownCase{"after_a_failure_the_fallback_speaks_until_the_time_is_up",
                     {{0, true, Step::failed}, {1, false, Step::none}, {59999, false, Step::none},
                      {60000, true, Step::spoke}, {60001, true, Step::spoke}},
                     {SET_ASIDE, BACK},
                     {false, true}},
        CooldownCase{"one_text_retries_while_the_others_keep_to_the_fallback",
                     {{0, true, Step::failed}, {60000, true, Step::none}, {60001, false, Step::none}},
                     {SET_ASIDE},
                     {false}},
        CooldownCase{"a_failed_retry_starts_a_new_cool_down_quietly",
                     {{0, true, Step::failed}, {60000, true, Step::failed}, {119999, false, Step::none},
                      {120000, true, Step::spoke}},
                     {SET_ASIDE, BACK},
                     {false, true}},
        CooldownCase{"a_skipped_retry_lets_the_next_text_retry",
                     {{0, true, Step::failed}, {60000, true, Step::untold}, {60001, true, Step::spoke}},
                     {SET_ASIDE, BACK},
                     {false, true}}),
    CaseName());

// Tells the test each time the online voice is asked to speak.
class CountedEngine : public VoiceEngine {
 public:
  // Logs each request and then passes it to the wrapped engine unchanged, so the test can see
  // whether the service was asked at all.
  CountedEngine(EventLog& log, std::unique_ptr<VoiceEngine> engine) : log_(log), engine_(std::move(engine)) {}

  void speak_into(const std::string& text, const std::string& voice, SoundSink& sound) override {
    log_.add("online tries " + text);
    engine_->speak_into(text, voice, sound);
  }

 private:
  EventLog& log_;
  std::unique_ptr<VoiceEngine> engine_;
};

class HangingServiceTest : public OnlineVoiceTest {
 protected:
  // Keeps only the online attempts, the fallback renders, the plays and the online voice's lines,
  // in the order they came.
  std::vector<std::string> voices() const {
    std::vector<std::string> found;
    for (const std::string& event : log_.events())
      if (starts_with(event, "online tries") || starts_with(event, "local renders") || starts_with(event, "played") ||
          starts_with(event, "log The online voice"))
        found.push_back(event);
    return found;
  }

  EventLog log_;
};

TEST_F(HangingServiceTest, OnlyTheFirstTextWaitsForTheServiceUntilTheCoolDownIsOver) {
  FakeReadAloudServer server(certificates_, mp3_fixture(), ReadAloudBehaviour::hang);
  NeuralVoiceSettings settings;
  settings.endpoint = server.endpoint();
  // A 300 ms reply limit makes A's attempt fail quickly against a service that never answers.
  settings.limits = loopback_limits(ca_file_, 300);
  // The fake serves one connection at a time: a retry hangs in its handshake.
  settings.limits.connect_timeout = std::chrono::milliseconds(300);
  SpeechParts parts;
  parts.engine = std::make_unique<CountedEngine>(log_, std::make_unique<NeuralVoiceEngine>(settings));
  parts.fallback = std::make_unique<ScriptedEngine>(log_, "local");
  parts.player = std::make_unique<ScriptedPlayer>(log_, dir_.path());
  parts.directory = dir_.path();
  // A retry after 1.5 s, which the set-aside line prints as "1.5 s".
  parts.online_retry = std::chrono::milliseconds(1500);
  parts.lines = log_.lines();
  ManualClocks clocks;
  // The cool-down runs on the manual clocks, while Steady::now below is the real clock, used only
  // to measure how long B took.
  SpeechPipeline pipeline(std::move(parts), clocks.clocks());
  std::vector<VoiceState> states;
  pipeline.set_voice_observer([&](const VoiceState& state) { states.push_back(state); });
  const auto failed_at = clocks.wall_now();

  // A tries the online voice, times out, and the fallback speaks the same text. This happens
  // before the clocks are moved, so failed_at is the failure's wall time.
  pipeline.speak("A");
  EXPECT_FALSE(pipeline.voice_state().online);
  // In the cool-down the service is not asked at all: nothing can wait for it.
  const auto b_queued = Steady::now();
  pipeline.speak("B");
  ::testing::Test::RecordProperty("fallback_in_cool_down_ms",
                                  static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - b_queued).count()));
  pipeline.speak("C");
  // Advancing 1600 ms, past the 1500 ms cool-down, lets D try the service again. D fails as well,
  // and the fallback speaks it with no new set-aside line.
  clocks.advance(std::chrono::milliseconds(1600));
  pipeline.speak("D");

  EXPECT_THAT(voices(), ElementsAre("online tries A",
                                    "log The online voice failed and is set aside for 1.5 s: the fallback voice "
                                    "speaks until then",
                                    "local renders A as en-US-AriaNeural", "played A",
                                    "local renders B as en-US-AriaNeural", "played B",
                                    "local renders C as en-US-AriaNeural", "played C", "online tries D",
                                    "local renders D as en-US-AriaNeural", "played D"));
  // Only the first change is observed: D's failed retry leaves the voice off-line and does not
  // call the observer again.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_FALSE(states[0].online);
  EXPECT_EQ(states[0].since, failed_at);
}

}  // namespace
}  // namespace tamsel::testing
