#pragma once
// A voice: renders one text with a named voice into an MP3 file.
#include <filesystem>
#include <string>

namespace tamsel {

inline constexpr const char* DEFAULT_VOICE = "en-US-AriaNeural";

class VoiceEngine {
 public:
  virtual ~VoiceEngine() = default;

  // Writes the MP3 audio of `text` spoken with `voice` to `mp3_path` and
  // returns once the file is complete. Throws std::exception with a
  // description that is safe to show (never a key) when it cannot.
  virtual void render(const std::string& text, const std::string& voice, const std::filesystem::path& mp3_path) = 0;
};

}  // namespace tamsel
