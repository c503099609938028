#pragma once
// Speaks one announcement on the calling thread: chooses the voice (the
// online one, or the fallback while the online one cools down), hands the
// voice's sound to the player and to the announcement file as it is made,
// and deletes the previous announcement's file once this one has played.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/clocks.h"
#include "output/speech/audio_player.h"
#include "output/speech/speech_files.h"
#include "output/speech/voice_cooldown.h"
#include "output/speech/voice_engine.h"

namespace tamsel {

class SpeechAnnouncement;

// Where the speech lines go: the application log and the console.
struct SpeechLines {
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> console;
};

// The program's own lines: log_message and console_line.
SpeechLines program_speech_lines();

struct SpeechParts {
  std::unique_ptr<VoiceEngine> engine;
  // Speaks a text that `engine` failed to render; may be empty.
  std::unique_ptr<VoiceEngine> fallback;
  std::unique_ptr<AudioPlayer> player;
  std::string voice = DEFAULT_VOICE;
  // How the console names the voice of each engine; empty: `voice`.
  std::string engine_voice;
  std::string fallback_voice;
  // Empty: the system temporary directory.
  std::filesystem::path directory;
  // How long a rendered file may take to appear.
  std::chrono::milliseconds file_wait{2000};
  // After `engine` fails, the fallback speaks alone for this long.
  std::chrono::milliseconds online_retry{60000};
  // A queued text whose turn comes later than this after queueing is
  // dropped; zero keeps every text.
  std::chrono::milliseconds max_queue_age{0};
  // One-off texts wait for the queued one playing instead of speaking over it.
  bool one_voice_at_a_time = false;
  SpeechLines lines = program_speech_lines();
};

// Told about one announcement while it is spoken, on the speaking thread.
class AnnouncementWatch {
 public:
  virtual ~AnnouncementWatch() = default;
  // The announcement has begun: skip() on it stops it, from any thread,
  // until ended().
  virtual void began(SpeechAnnouncement& announcement) = 0;
  // `voice` speaks it from now on (the fallback, after the online voice failed).
  virtual void spoken_by(const std::string& voice) = 0;
  virtual void ended() = 0;
};

class AnnouncementSpeaker {
 public:
  using TextTransform = std::function<std::string(const std::string&)>;
  // Whether sound reaches the output: called with the failure when a
  // playback fails, and with an empty text when one plays after a failure;
  // on the speaking thread, outside the speaker's locks.
  using OutputObserver = std::function<void(const std::string& failure)>;

  // The voices speak no more of a text than this: no announcement needs
  // more, and one huge value must not hold the voice for minutes.
  static constexpr std::size_t MAX_SPOKEN_CHARACTERS = 500;

  // Throws std::invalid_argument without an engine or a player. `clocks`
  // time the cool-down and stamp when each announcement began.
  explicit AnnouncementSpeaker(SpeechParts parts, Clocks clocks = {});
  AnnouncementSpeaker(const AnnouncementSpeaker&) = delete;
  AnnouncementSpeaker& operator=(const AnnouncementSpeaker&) = delete;

  // New voices and player (the speech settings changed); a text being
  // spoken ends with the parts it began with. The lines stay those the
  // speaker was made with. Throws std::invalid_argument, changing nothing,
  // without an engine or a player.
  void use_parts(SpeechParts parts);
  std::shared_ptr<const SpeechParts> parts() const;

  const SpeechLines& lines() const { return lines_; }
  const Clocks& clocks() const { return clocks_; }

  // Renders, plays and rotates one announcement on the calling thread;
  // returns when it is over and never throws.
  void speak(const std::string& text, AnnouncementWatch& watch) noexcept;

  // Which voice speaks now, and its observer (see VoiceCooldown).
  VoiceState voice_state() const;
  void set_voice_observer(VoiceCooldown::Observer observer);
  void set_output_observer(OutputObserver observer);

  // Applied to the text handed to the voices only (pronunciations), after
  // its cut to MAX_SPOKEN_CHARACTERS; the lines about a text keep it as
  // composed. Empty: none.
  void set_text_transform(TextTransform transform);

 private:
  void speak_announcement(const std::string& text, AnnouncementWatch& watch);
  bool speak_with_voices(const SpeechParts& parts, const std::string& text, SpeechAnnouncement& announcement,
                         AnnouncementWatch& watch);
  // False, with the failure in `failure`, when the engine could not render the text.
  bool speak_with(VoiceEngine& engine, const std::string& voice, const std::string& text,
                  SpeechAnnouncement& announcement, std::string* failure = nullptr);
  std::string voice_text(const std::string& text);
  bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds file_wait);
  void output_played(const SpeechAnnouncement& announcement);

  const SpeechLines lines_;
  const Clocks clocks_;
  mutable std::mutex parts_mutex_;
  std::shared_ptr<const SpeechParts> parts_;
  PreviousFile previous_file_;
  VoiceCooldown cooldown_;

  // One voice at a time, when the parts ask for it.
  std::mutex voice_mutex_;

  mutable std::mutex hooks_mutex_;
  OutputObserver output_observer_;
  std::string output_failure_;  // the last playback's, under hooks_mutex_
  TextTransform transform_;
};

}  // namespace tamsel
