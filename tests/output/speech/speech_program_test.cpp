// The program's speech: the parts its settings choose, and the described
// operations of its pipeline.
#include <gtest/gtest.h>

#include "output/speech/speech_pipeline.h"
#include "output/speech/speech_program.h"
#include "speech_doubles.h"

namespace tamsel::testing {
namespace {

// Drives the three speaking operations in order: the worker queue, a one-off, then a direct call.
// Each waits for its "played" event before the next starts, and wait_for gives up after its limit
// instead of hanging.
TEST(SpeechProgram, ThePipelineSpeaksThroughItsDescribedOperations) {
  TempWorkDir dir;
  EventLog log;
  SpeechPipeline pipeline(scripted_parts(log, dir.path()));

  pipeline.start_tts_worker();
  pipeline.speak_queued("queued");
  ASSERT_TRUE(log.wait_for("played queued"));
  pipeline.speak_async("one-off");
  ASSERT_TRUE(log.wait_for("played one-off"));
  pipeline.speak("direct");
  EXPECT_TRUE(log.wait_for("played direct"));
}

// Each row gives the engine and fallback settings and the voice labels expected. The neural and
// cloud labels carry the configured voice and the local label does not. An empty fallback setting
// gives no fallback engine and an empty label.
TEST(SpeechProgram, TheSettingsNameTheVoicesAsTheConsoleShowsThem) {
  struct Case {
    const char* engine;
    const char* fallback;
    const char* engine_voice;
    const char* fallback_voice;
  };
  for (const Case& c : {Case{"neural", "local", "neural voice en-GB-RyanNeural", "local voice"},
                        Case{"cloud", "", "cloud voice en-GB-RyanNeural", ""},
                        Case{"local", "neural", "local voice", "neural voice en-GB-RyanNeural"}}) {
    SpeechSettings settings;
    settings.engine = c.engine;
    settings.fallback = c.fallback;
    settings.voice = "en-GB-RyanNeural";
    const SpeechParts parts = speech_parts(settings);
    EXPECT_EQ(parts.engine_voice, c.engine_voice) << c.engine;
    EXPECT_EQ(parts.fallback_voice, c.fallback_voice) << c.engine;
    // True exactly when the fallback name is not empty, which must match whether a fallback engine
    // was built.
    EXPECT_EQ(parts.fallback != nullptr, *c.fallback != '\0') << c.engine;
  }
}

}  // namespace
}  // namespace tamsel::testing
