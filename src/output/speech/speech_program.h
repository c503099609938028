#pragma once
// The voice engines and the player that the "speech" settings choose for the
// program's speech pipeline.
#include <memory>
#include <string>

#include "output/speech/announcement_speaker.h"
#include "output/speech/voice_settings.h"

namespace tamsel {

// The engine of one of VOICE_ENGINE_NAMES, or nothing for an empty name.
std::unique_ptr<VoiceEngine> make_voice_engine(const std::string& name, const SpeechSettings& settings);

// Engine, fallback, voice and player of the settings, with the program's lines.
SpeechParts speech_parts(const SpeechSettings& settings);

}  // namespace tamsel
