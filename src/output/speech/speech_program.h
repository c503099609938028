#pragma once
// The program's one speech pipeline, for start-up, the composer, the window
// and the scoring-service handlers, and the voice engines and the player
// that the "speech" settings choose for it.
#include <memory>
#include <string>

#include "output/speech/speech_pipeline.h"
#include "output/speech/voice_settings.h"

namespace tamsel {

// The engine named "neural", "cloud" or "local", or nothing for an empty name.
std::unique_ptr<VoiceEngine> make_voice_engine(const std::string& name, const SpeechSettings& settings);

// Engine, fallback, voice and player of the settings, with the program's lines.
SpeechParts speech_parts(const SpeechSettings& settings);

// Makes the program's pipeline from `settings`. Call it once at start-up,
// before anything speaks; returns false (and changes nothing) when the
// pipeline exists already.
bool configure_speech(const SpeechSettings& settings);

// The same with a pipeline made by the caller (another engine or player).
bool configure_speech(std::unique_ptr<SpeechPipeline> pipeline);

// The program's pipeline; throws std::logic_error before configure_speech.
SpeechPipeline& program_speech();

// The program pipeline's operations (see SpeechPipeline).
void start_tts_worker();
void speak_queued(const std::string& text);
void speak_async(const std::string& text);
void speak(const std::string& text);

}  // namespace tamsel
