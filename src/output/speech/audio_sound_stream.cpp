/*
 * A queue of SoundPieces between the voice thread and the player thread, guarded by one mutex,
 * with one condition variable woken on every change. The voice adds pieces and calls finish(). The
 * player calls next(), which sets player_asking_ when it finds the queue empty so that
 * wait_until_player_asks() can return. stop() clears the queue and wakes every waiter.
 */
#include "output/speech/audio_sound_stream.h"

namespace tamsel {

void SoundStream::mp3(std::string_view bytes) { add({SoundPiece::Kind::mp3, 0, std::string(bytes)}); }

// The samples are copied as raw bytes in machine order; for example, 100 samples give 200 bytes.
void SoundStream::samples(std::span<const short> samples, int sample_rate) {
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  add({SoundPiece::Kind::samples, sample_rate, std::string(bytes, samples.size_bytes())});
}

void SoundStream::restart() { add({SoundPiece::Kind::restart, 0, {}}); }

void SoundStream::add(SoundPiece piece) {
  {
    const std::lock_guard lock(mutex_);
    // Pieces that arrive after stop() or finish() are dropped without notice.
    if (stopped_ || finished_) return;
    pieces_.push_back(std::move(piece));
  }
  changed_.notify_all();
}

void SoundStream::finish() {
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void SoundStream::wait_until_player_asks() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || (player_asking_ && pieces_.empty()); });
}

bool SoundStream::wait_for_sound() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || finished_ || !pieces_.empty(); });
  // This is true only with a piece queued and no stop; a finished, empty stream gives false.
  return !stopped_ && !pieces_.empty();
}

std::optional<SoundPiece> SoundStream::next() {
  std::unique_lock lock(mutex_);
  // The flag is set only on an empty queue, so the voice's wait returns only once the player has
  // caught up.
  if (pieces_.empty()) {
    player_asking_ = true;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return stopped_ || finished_ || !pieces_.empty(); });
  player_asking_ = false;
  // After finish(), queued pieces are still handed out before nothing is returned; after stop(),
  // nothing is returned at once.
  if (stopped_ || pieces_.empty()) return std::nullopt;
  SoundPiece piece = std::move(pieces_.front());
  pieces_.pop_front();
  return piece;
}

void SoundStream::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    pieces_.clear();
  }
  changed_.notify_all();
}

bool SoundStream::stopped() const {
  const std::lock_guard lock(mutex_);
  return stopped_;
}

}  // namespace tamsel
