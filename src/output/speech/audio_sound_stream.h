#pragma once
// The sound of one announcement on its way from the voice to the player: the
// voice adds pieces as it makes them, the player takes them as they come.
// Any thread may stop it; the player then drops what it still holds.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "output/speech/sound_sink.h"

namespace tamsel {

struct SoundPiece {
  enum class Kind {
    mp3,      // MP3 bytes that continue the MP3 stream so far
    samples,  // mono 16-bit samples at `sample_rate`, in the machine's byte order
    restart,  // another voice's sound begins: a new MP3 stream
  };
  Kind kind = Kind::mp3;
  int sample_rate = 0;
  std::string bytes;
};

class SoundStream : public SoundSink {
 public:
  // The voice's side; pieces added after stop() are dropped.
  void mp3(std::string_view bytes) override;
  void samples(std::span<const short> samples, int sample_rate) override;
  void restart();
  // No more pieces will come.
  void finish();
  // Waits until the player has dealt with every piece added so far and asks
  // for the next, or the sound is stopped.
  void wait_until_player_asks();

  // The player's side: the next piece, waiting while none is there; nothing
  // once the sound is finished and taken, or stopped.
  std::optional<SoundPiece> next();
  // Before playing: waits for the first piece; false when the sound ends or
  // is stopped without one.
  bool wait_for_sound();

  // Ends the sound at once, whatever is still waiting.
  void stop();
  bool stopped() const;

 private:
  void add(SoundPiece piece);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<SoundPiece> pieces_;
  bool finished_ = false;
  bool stopped_ = false;
  bool player_asking_ = false;
};

}  // namespace tamsel
