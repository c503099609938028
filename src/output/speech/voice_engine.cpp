#include "output/speech/voice_engine.h"

#include "output/speech/voice_mp3_file.h"

namespace tamsel {

void VoiceEngine::render(const std::string& text, const std::string& voice, const std::filesystem::path& mp3_path) {
  Mp3FileWriter file(mp3_path);
  speak_into(text, voice, file);
  file.finish();
}

}  // namespace tamsel
