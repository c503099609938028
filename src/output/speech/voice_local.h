#pragma once
// The offline voice: espeak-ng in this process.
// Works with no network.
#include "output/speech/voice_engine.h"

namespace tamsel {

// The espeak-ng voice for a voice name: its locale in lower case ("en-us"
// for "en-US-AriaNeural").
std::string espeak_voice_name(const std::string& voice);

class LocalVoiceEngine : public VoiceEngine {
 public:
  // Hands each piece of samples over as espeak-ng makes it.
  void speak_into(const std::string& text, const std::string& voice, SoundSink& sound) override;
};

}  // namespace tamsel
