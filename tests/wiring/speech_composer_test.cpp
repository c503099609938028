// The composer's sentences through the real speech pipeline: a value no
// announcement needs is shown and kept whole, spoken cut, and never holds
// the voice from the next score.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "announcer/composer_fixture.h"
#include "output/speech/speech_doubles.h"
#include "output/speech/speech_pipeline.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The composer's way into the pipeline's queue.
class PipelineSpeech final : public SpeechSink {
 public:
  explicit PipelineSpeech(SpeechPipeline& pipeline) : pipeline_(pipeline) {}
  void speak_queued(const std::string& text) override { pipeline_.speak_queued(text); }

 private:
  SpeechPipeline& pipeline_;
};

TEST(SpeechComposer, AMillionCharacterNameIsShownAndKeptWholeSpokenCutAndTheNextPassIsSpoken) {
  TempWorkDir dir;
  EventLog log;
  SpeechPipeline pipeline(scripted_parts(log, dir.path()));
  pipeline.start_tts_worker();
  PipelineSpeech speech(pipeline);
  RecordingOverlay overlay;
  ComposerOnFakes fakes(overlay, speech);
  Composer& composer = fakes.composer;

  const std::string giant(1'000'000, 'a');
  ::testing::internal::CaptureStdout();
  composer.on_message(action_message("pass_data", with_changes(jane_pass(), {{"athleteName", "Doe, " + giant}})));
  fakes.clock.advance(30.0);
  composer.on_message(
      action_message("scoring_score", with_changes(jane_score("Slalom", "3.00 @ 58 / 11.25"), {{"athleteName", "Doe, " + giant}})));
  fakes.clock.advance(30.0);
  composer.on_message(action_message("pass_data", with_changes(jane_pass(), {{"athleteName", "Roe, Ann"}})));
  const bool next_spoken = eventually([&] {
    const auto events = log.events();
    return std::any_of(events.begin(), events.end(), [](const std::string& event) {
      return starts_with(event, "played In the next pass") && event.find("Ann Roe") != std::string::npos;
    });
  });
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(next_spoken);

  // OBS and the cache have the name whole.
  const std::vector<std::string> calls = overlay.calls();
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
    return starts_with(call, "MessageMid/") && call.find(giant + " Doe") != std::string::npos;
  }));
  EXPECT_THAT(read_file(fakes.context.file("E1_leaderboardCache.json")), HasSubstr("\"Doe, " + giant + "\""));
  // The voice got 500 characters of each long sentence; one line says how much was left.
  const auto events = log.events();
  const auto rendered = std::count_if(events.begin(), events.end(), [](const std::string& event) {
    return starts_with(event, "neural renders ") && event.find("aaaa") != std::string::npos;
  });
  EXPECT_EQ(rendered, 2);
  for (const std::string& event : events) {
    if (starts_with(event, "neural renders ") && event.find("aaaa") != std::string::npos) {
      EXPECT_EQ(event.size(), std::string("neural renders  as en-US-AriaNeural").size() + 500);
    }
  }
  const auto cut_lines = std::count_if(events.begin(), events.end(), [](const std::string& event) {
    return starts_with(event, "log Spoken text cut after 500 characters; ");
  });
  EXPECT_EQ(cut_lines, 2);
  // The log keeps the sentence as composed.
  EXPECT_THAT(events, Contains(HasSubstr("log speak_queued called on MainThread: 'In the next pass, here at Pine Lake "
                                         "will be, " + giant + " Doe")));
}

}  // namespace
}  // namespace tamsel::testing
