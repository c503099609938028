#pragma once
// A voice: speaks one text with a named voice, handing its sound over while
// it is being made, so playback can start before the whole text is done.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tamsel {

inline constexpr const char* DEFAULT_VOICE = "en-US-AriaNeural";

// Where a voice hands its sound as it is made: MP3 bytes in order (the online
// voices) or mono 16-bit samples (the local voice). A sink may throw to stop
// the voice; the voice lets that exception pass.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void mp3(std::string_view bytes) = 0;
  virtual void samples(std::span<const short> samples, int sample_rate) = 0;
};

class VoiceEngine {
 public:
  virtual ~VoiceEngine() = default;

  // Hands the sound of `text` spoken with `voice` to `sound` as it is made
  // and returns once all of it has been handed over. Throws std::exception
  // with a description that is safe to show (never a key) when it cannot;
  // what was handed over before the failure stays handed over.
  // A voice that only makes whole files hands the file's bytes over at once.
  virtual void speak_into(const std::string& text, const std::string& voice, SoundSink& sound);

  // The whole MP3 file of `text` at `mp3_path`. The file is made with the
  // first sound, so a voice that fails before any sound leaves no file.
  virtual void render(const std::string& text, const std::string& voice, const std::filesystem::path& mp3_path);
};

}  // namespace tamsel
