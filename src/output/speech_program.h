#pragma once
// The program's one speech pipeline, for start-up, the composer, the window
// and the scoring-service handlers.
#include <memory>
#include <string>

#include "output/speech_pipeline.h"
#include "output/voice_settings.h"

namespace tamsel {

// Makes the program's pipeline from `settings`. Call it once at start-up,
// before start_tts_worker; returns false (and changes nothing) when the
// pipeline exists already.
bool configure_speech(const SpeechSettings& settings);

// The same with a pipeline made by the caller (another engine or player).
bool configure_speech(std::unique_ptr<SpeechPipeline> pipeline);

// The program's pipeline; made from the "speech" object of tamselSettings.json
// in the working directory on first use when configure_speech came not first.
SpeechPipeline& program_speech();

// The program pipeline's operations (see SpeechPipeline).
void start_tts_worker();
void speak_queued(const std::string& text);
void speak_async(const std::string& text);
void speak(const std::string& text);

}  // namespace tamsel
