#pragma once
// The voice engines and the player that the "speech" settings choose.
#include <memory>
#include <string>

#include "output/speech_pipeline.h"
#include "output/voice_settings.h"

namespace tamsel {

// The engine named "neural", "cloud" or "local", or nothing for an empty name.
std::unique_ptr<VoiceEngine> make_voice_engine(const std::string& name, const SpeechSettings& settings);

// Engine, fallback, voice and player of the settings, with the program's lines.
SpeechParts speech_parts(const SpeechSettings& settings);

}  // namespace tamsel
