/*
 * Default implementations that build each entry point on the other: speak_into renders to a
 * temporary MP3 and hands its bytes over at once, and render writes speak_into's sound to a file.
 */
#include "output/voice_engine.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "output/speech_uuid.h"
#include "output/voice_mp3_file.h"

namespace tamsel {

// A derived engine must override at least one of the two, since each default calls the other.
void VoiceEngine::speak_into(const std::string& text, const std::string& voice, SoundSink& sound) {
  const auto whole = std::filesystem::temp_directory_path() / ("tamsel_whole_" + uuid4_hex() + ".mp3");
  render(text, voice, whole);
  std::ifstream file(whole, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  file.close();
  std::filesystem::remove(whole);
  sound.mp3(bytes);
}

void VoiceEngine::render(const std::string& text, const std::string& voice, const std::filesystem::path& mp3_path) {
  Mp3FileWriter file(mp3_path);
  speak_into(text, voice, file);
  file.finish();
}

}  // namespace tamsel
