#pragma once
// Whole sound files for the voices' and the player's tests: a text rendered
// into an MP3 file, an MP3 file played, an MP3 file decoded.
#include <filesystem>
#include <string>

#include "core/path_text.h"
#include "output/speech/audio_mp3_decoder.h"
#include "output/speech/audio_player.h"
#include "output/speech/audio_sound_stream.h"
#include "output/speech/voice_engine.h"
#include "output/speech/voice_mp3_file.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {

// The whole MP3 file of `text` spoken by `engine` at `mp3_path`. The file is
// made with the first sound, so a voice that fails before any sound leaves
// no file.
template <class Engine>
void render_mp3_file(Engine&& engine, const std::string& text, const std::string& voice,
                     const std::filesystem::path& mp3_path) {
  Mp3FileWriter file(mp3_path);
  engine.speak_into(text, voice, file);
  file.finish();
}

// Plays the bytes of a whole MP3 file through `player` as one announcement's sound.
template <class Player>
void play_mp3_file(Player&& player, const std::filesystem::path& mp3_path) {
  SoundStream sound;
  sound.mp3(read_file(mp3_path));
  sound.finish();
  player.play(sound);
}

struct DecodedMp3 {
  PcmFormat format;  // of the first block
  double seconds = 0;
};

// An MP3 file decoded whole; throws when it cannot be.
inline DecodedMp3 decode_mp3_file(const std::filesystem::path& mp3_path) {
  Mp3Decoder decoder(path_text(mp3_path));
  decoder.feed(read_file(mp3_path));
  DecodedMp3 decoded;
  bool first = true;
  while (const auto block = decoder.next()) {
    const PcmFormat& format = decoder.format();
    if (first && format.rate > 0) {
      decoded.format = format;
      first = false;
    }
    if (format.rate > 0) {
      decoded.seconds += static_cast<double>(block->size() / format.frame_bytes()) / static_cast<double>(format.rate);
    }
  }
  return decoded;
}

inline double decoded_seconds(const std::filesystem::path& mp3_path) { return decode_mp3_file(mp3_path).seconds; }

}  // namespace tamsel::testing
