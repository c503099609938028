#pragma once
// The offline voice: espeak-ng in this process, encoded to MP3 with LAME.
// Works with no network.
#include "output/voice_engine.h"

namespace tamsel {

// The espeak-ng voice for a voice name: its locale in lower case ("en-us"
// for "en-US-AriaNeural").
std::string espeak_voice_name(const std::string& voice);

class LocalVoiceEngine : public VoiceEngine {
 public:
  void render(const std::string& text, const std::string& voice, const std::filesystem::path& mp3_path) override;
};

}  // namespace tamsel
