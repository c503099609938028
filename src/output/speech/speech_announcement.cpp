#include "output/speech/speech_announcement.h"

#include "core/named_thread.h"
#include "core/platform_thread_name.h"
#include "core/render.h"
#include "core/path_text.h"

namespace tamsel {

SpeechAnnouncement::SpeechAnnouncement(std::filesystem::path path, AudioPlayer& player, LogLine log)
    : file_(std::move(path)), player_(player), log_(std::move(log)) {
  start_playback();
}

SpeechAnnouncement::~SpeechAnnouncement() {
  try {
    finish();
  } catch (const std::exception&) {
    // The file's failure was the voice's to report; the playback is over.
  }
}

void SpeechAnnouncement::mp3(std::string_view bytes) {
  hand_over([&] { sound_.mp3(bytes); }, [&] { file_.mp3(bytes); });
}

void SpeechAnnouncement::samples(std::span<const short> samples, int sample_rate) {
  hand_over([&] { sound_.samples(samples, sample_rate); }, [&] { file_.samples(samples, sample_rate); });
}

template <class ToPlayer, class ToFile>
void SpeechAnnouncement::hand_over(ToPlayer to_player, ToFile to_file) {
  if (skipped_) throw AnnouncementSkipped();
  const bool first = !sound_came_;
  if (first) {
    // The file exists before anyone plays from it.
    file_.open();
    log_(path_text(file_.path()));
    sound_came_ = true;
  }
  to_player();
  // The voice makes no more sound until the first has reached the output:
  // on a busy machine its synthesis and encoding would hold the playback's
  // start back.
  if (first) sound_.wait_until_player_asks();
  to_file();
}

void SpeechAnnouncement::start_playback() {
  playback_ = start_named_thread(current_thread_name() + "-play", log_, [this] {
    if (!sound_.wait_for_sound()) return;
    try {
      player_.play(sound_);
    } catch (const std::exception& failure) {
      playback_failure_ = text_form(failure);
      log_("Audio playback failed: " + playback_failure_);
    }
    // The voice goes on into the file; nothing waits for this player any more.
    sound_.stop();
  });
}

void SpeechAnnouncement::next_voice() {
  if (!sound_came_) return;
  sound_.restart();
  file_.restart();
}

bool SpeechAnnouncement::finish() {
  if (finished_) return sound_came_;
  finished_ = true;
  sound_.finish();
  if (playback_.joinable()) playback_.join();
  file_.finish();
  return sound_came_;
}

void SpeechAnnouncement::skip() {
  skipped_ = true;
  sound_.stop();
}

}  // namespace tamsel
