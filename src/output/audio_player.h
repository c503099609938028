#pragma once
// Plays an MP3 file through libmpg123 and libout123 and returns when the
// sound has ended.
#include <filesystem>
#include <functional>
#include <string>

namespace tamsel {

class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  // Throws std::exception with a description when the file cannot be played.
  virtual void play(const std::filesystem::path& mp3_path) = 0;
};

// Where the sound goes: an out123 module list and a device of that module.
struct AudioOutput {
  // Empty: this platform's usual modules. out123's own default list is never
  // used, since one of its modules can hang for ever.
  std::string module;
  // Empty: the module's default device. For the "wav" module, the file to write.
  std::string device;
};

// "pulse,alsa" on Linux, the Windows modules on Windows.
std::string platform_audio_modules();

class Out123Player : public AudioPlayer {
 public:
  // `on_first_samples`, when set, is called as the first decoded samples are
  // handed to the output (measurements use it).
  explicit Out123Player(AudioOutput output, std::function<void()> on_first_samples = {});

  void play(const std::filesystem::path& mp3_path) override;

 private:
  AudioOutput output_;
  std::function<void()> on_first_samples_;
};

}  // namespace tamsel
