#pragma once
// One announcement's sound on its way: written to the announcement file and
// handed to the player as the voice makes it. The playback thread is ready
// from the start and plays from the first sound, so the voice goes on making
// the rest while it is heard.
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "output/speech/audio_player.h"
#include "output/speech/audio_sound_stream.h"
#include "output/speech/voice_mp3_file.h"

namespace tamsel {

// Thrown into the voice when the announcement has been skipped.
struct AnnouncementSkipped : std::exception {
  const char* what() const noexcept override { return "the announcement was skipped"; }
};

class SpeechAnnouncement : public SoundSink {
 public:
  using LogLine = std::function<void(const std::string&)>;

  // `log` takes the path line (with the first sound) and playback failures.
  SpeechAnnouncement(std::filesystem::path path, AudioPlayer& player, LogLine log);
  // Waits for the playback, as finish() does.
  ~SpeechAnnouncement() override;
  SpeechAnnouncement(const SpeechAnnouncement&) = delete;
  SpeechAnnouncement& operator=(const SpeechAnnouncement&) = delete;

  const std::filesystem::path& path() const { return file_.path(); }

  void mp3(std::string_view bytes) override;
  void samples(std::span<const short> samples, int sample_rate) override;

  // The sound so far, if any, is given up: the file starts again empty for
  // another voice, and playback goes on with what that voice makes.
  void next_voice();

  // No more sound: completes the file and waits until playback has ended.
  // False when no sound came at all.
  bool finish();

  // After finish(): why the sound could not be played; empty when it played
  // (or when no sound came).
  const std::string& playback_failure() const { return playback_failure_; }

  // Any thread: stops the playback now, and the voice with its next sound.
  void skip();

 private:
  template <class ToPlayer, class ToFile>
  void hand_over(ToPlayer to_player, ToFile to_file);
  void start_playback();

  Mp3FileWriter file_;
  AudioPlayer& player_;
  LogLine log_;
  SoundStream sound_;
  std::thread playback_;
  bool sound_came_ = false;
  std::string playback_failure_;  // written by the playback thread, read after it has ended
  bool finished_ = false;
  std::atomic<bool> skipped_{false};
};

}  // namespace tamsel
