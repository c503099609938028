#pragma once
// An announcement's MP3 file, written while its sound is being made: MP3
// bytes as they come, samples encoded as they come.
#include <filesystem>
#include <fstream>
#include <optional>

#include "output/speech/sound_sink.h"
#include "output/speech/voice_mp3_encoder.h"

namespace tamsel {

class Mp3FileWriter : public SoundSink {
 public:
  explicit Mp3FileWriter(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // Makes the file (empty) unless it is open already. The sound calls it
  // itself; call it first to have the file exist before the sound is written.
  void open();

  // Both throw with a description when the file cannot be written.
  void mp3(std::string_view bytes) override;
  void samples(std::span<const short> samples, int sample_rate) override;

  // Completes the file: the encoder's last frames and its Info tag.
  void finish();

  // Empties the file for another voice's sound.
  void restart();

 private:
  void write(std::string_view bytes);
  [[noreturn]] void fail() const;

  std::filesystem::path path_;
  std::ofstream file_;
  std::optional<Mp3Encoder> encoder_;
};

}  // namespace tamsel
