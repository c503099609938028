#pragma once
// Plays an announcement's sound through libmpg123 and libout123 while it is
// still being made, and returns when the sound has ended.
#include <filesystem>
#include <functional>
#include <string>

#include "output/speech/audio_output.h"
#include "output/speech/audio_sound_stream.h"

namespace tamsel {

class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  // Plays the pieces of `sound` as they come; returns once it is finished
  // and has reached the device, or soon after it was stopped (dropping what
  // the device still holds). Throws std::exception with a description when
  // the sound cannot be played.
  virtual void play(SoundStream& sound) = 0;
};

// "pulse,alsa" on Linux, the Windows modules on Windows.
std::string platform_audio_modules();

class Out123Player : public AudioPlayer {
 public:
  // `on_first_samples`, when set, is called as the first samples are handed
  // to the output (measurements use it).
  explicit Out123Player(AudioOutput output, std::function<void()> on_first_samples = {});

  // The output opens with the first samples, so a voice that fails first
  // never touches the device.
  void play(SoundStream& sound) override;

 private:
  // False when no samples came at all.
  bool play_pieces(SoundStream& sound, const std::string& name);

  AudioOutput output_;
  std::function<void()> on_first_samples_;
};

}  // namespace tamsel
