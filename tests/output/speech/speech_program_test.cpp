// The program's one pipeline behind the free functions.
#include <gtest/gtest.h>

#include "output/speech/speech_program.h"
#include "speech_doubles.h"

namespace tamsel::testing {
namespace {

TEST(SpeechProgram, TheFreeFunctionsSpeakThroughThePipelineConfiguredAtStartUp) {
  TempWorkDir dir;
  static EventLog log;  // outlives the program's pipeline, which is never destroyed
  SpeechParts parts;
  parts.engine = std::make_unique<ScriptedEngine>(log, "neural");
  parts.player = std::make_unique<ScriptedPlayer>(log, dir.path());
  parts.directory = dir.path();
  parts.lines = log.lines();
  SpeechPipeline* pipeline = new SpeechPipeline(std::move(parts));
  ASSERT_TRUE(configure_speech(std::unique_ptr<SpeechPipeline>(pipeline)));
  EXPECT_FALSE(configure_speech(SpeechSettings{}));
  EXPECT_EQ(&program_speech(), pipeline);

  start_tts_worker();
  speak_queued("queued");
  ASSERT_TRUE(log.wait_for("played queued"));
  speak_async("one-off");
  ASSERT_TRUE(log.wait_for("played one-off"));
  speak("direct");
  EXPECT_TRUE(log.wait_for("played direct"));
}

}  // namespace
}  // namespace tamsel::testing
