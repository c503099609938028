#pragma once
// The speech pipeline: texts queued by the composer are spoken one after
// another by the "TTSWorker" thread; speak_async speaks one text at once,
// beside the queue, on one of a few one-off speech threads. Each text's sound is played while the voice makes it
// and written to an announcement file beside; after playback the previous
// announcement's file is deleted.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clocks.h"
#include "output/speech/audio_player.h"
#include "output/speech/speech_files.h"
#include "output/speech/speech_text_queue.h"
#include "output/speech/voice_cooldown.h"
#include "output/speech/voice_engine.h"

namespace tamsel {

class SpeechAnnouncement;

// Where the pipeline's lines go: the application log and the console.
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

// A one-off text (speak_async) being spoken now.
struct OneOffText {
  std::uint64_t id = 0;  // unique in the run
  std::string text;
  std::chrono::system_clock::time_point started;
};

// What the operator sees of the queue, and of the one-off texts beside it.
struct SpeechQueueView {
  std::optional<QueuedText> playing;  // the queued text being spoken now
  std::vector<QueuedText> pending;    // oldest first
  bool paused = false;
  std::vector<OneOffText> one_offs;   // oldest first
};

class SpeechPipeline {
 public:
  using TextTransform = std::function<std::string(const std::string&)>;

  // One-off texts spoken at the same time, each on a thread of its own.
  static constexpr int MAX_ONE_OFF_VOICES = 3;
  // One-off texts that wait for one of those threads; a text beyond these is
  // dropped: said minutes late, over later scores, it would mislead more than
  // it tells. A flood of them gives one log line as it begins, naming the
  // first text dropped, and one with the count once a text can wait again.
  static constexpr std::size_t MAX_ONE_OFF_WAITING = 16;
  // The voices speak no more of a text than this: no announcement needs
  // more, and one huge value must not hold the voice for minutes.
  static constexpr std::size_t MAX_SPOKEN_CHARACTERS = 500;

  // `clocks` time the cool-down and the age limit.
  explicit SpeechPipeline(SpeechParts parts, Clocks clocks = {});
  // Stops taking texts from the queue and waits for the text being spoken
  // and for every one-off speech thread. The program's own pipeline is never
  // destroyed: closing the window ends the program with its speech threads.
  ~SpeechPipeline();
  SpeechPipeline(const SpeechPipeline&) = delete;
  SpeechPipeline& operator=(const SpeechPipeline&) = delete;

  // New voices, player and queue settings (the speech settings changed); a
  // text being spoken ends with the parts it began with. The lines stay
  // those the pipeline was made with. Throws std::invalid_argument, changing
  // nothing, without an engine or a player.
  void use_parts(SpeechParts parts);

  // Starts the "TTSWorker" thread unless it is running.
  void start_tts_worker();

  // Adds the text to tts_queue and returns at once.
  void speak_queued(const std::string& text);

  // Speaks the text beside the queue and returns at once: at once on a one-off
  // thread while fewer than MAX_ONE_OFF_VOICES speak, else in its turn, or
  // not at all when MAX_ONE_OFF_WAITING texts wait already.
  void speak_async(const std::string& text);

  // Renders, plays and rotates one announcement on the calling thread;
  // returns when it is over and never throws.
  void speak(const std::string& text) noexcept;

  // The operator's controls of the queue; each says what it did in one log line.
  // Pause: the worker finishes the text it speaks, then waits.
  void pause();
  void resume();
  // Stops what is spoken now, the queued text and the one-off ones; the
  // worker goes on with the next.
  void skip();
  // Takes one waiting text out; false when it is no longer waiting.
  bool remove_pending(std::uint64_t id);
  // Takes every waiting text out, logging each; returns them, oldest first.
  std::vector<QueuedText> clear_pending();
  // Puts texts that clear_pending() took out back at the front of the queue.
  void restore_pending(std::vector<QueuedText> entries);

  SpeechQueueView queue_view() const;
  // Called, outside the pipeline's locks, whenever the waiting texts or the
  // text being spoken change; read queue_view() from it.
  void set_queue_observer(std::function<void()> observer);

  // Which voice speaks now, and its observer (see VoiceCooldown).
  VoiceState voice_state() const;
  void set_voice_observer(VoiceCooldown::Observer observer);

  // Whether sound reaches the output: called with the failure when a
  // playback fails, and with an empty text when one plays after a failure;
  // on the speaking thread, outside the pipeline's locks.
  using OutputObserver = std::function<void(const std::string& failure)>;
  void set_output_observer(OutputObserver observer);

  // Applied to the text handed to the voices only (pronunciations), after
  // its cut to MAX_SPOKEN_CHARACTERS; the lines about a text keep it as
  // composed. Empty: none.
  void set_text_transform(TextTransform transform);

 private:
  void worker_loop();
  void one_off_loop(std::string text);
  bool too_old(const QueuedText& entry);
  void speak_entry(const QueuedText& entry);
  void speak_guarded(const std::string& text, bool queued) noexcept;
  void speak_announcement(const std::string& text, bool queued);
  bool speak_with_voices(const SpeechParts& parts, const std::string& text, SpeechAnnouncement& announcement);
  // False, with the failure in `failure`, when the engine could not render the text.
  bool speak_with(VoiceEngine& engine, const std::string& voice, const std::string& text,
                  SpeechAnnouncement& announcement, std::string* failure = nullptr);
  std::string voice_text(const std::string& text);
  bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds file_wait);
  std::shared_ptr<const SpeechParts> current_parts() const;
  void queue_changed();
  void output_played(const SpeechAnnouncement& announcement);

  class PlayingAnnouncement;

  const SpeechLines lines_;
  const Clocks clocks_;
  mutable std::mutex parts_mutex_;
  std::shared_ptr<const SpeechParts> parts_;
  TextQueue tts_queue_;
  PreviousFile previous_file_;
  VoiceCooldown cooldown_;

  std::mutex worker_mutex_;
  std::thread tts_thread_;
  std::atomic<bool> worker_running_{false};

  std::mutex one_off_mutex_;
  std::condition_variable one_off_ended_;
  int one_off_running_ = 0;
  int one_off_threads_started_ = 0;
  std::deque<std::string> one_off_waiting_;
  // Texts dropped since the waiting list was last full (0: no flood now).
  std::size_t one_off_dropped_ = 0;

  // One voice at a time, when the parts ask for it.
  std::mutex voice_mutex_;

  // The queued text being spoken and its announcement, for skip and the view.
  mutable std::mutex playing_mutex_;
  std::optional<QueuedText> playing_;
  SpeechAnnouncement* playing_announcement_ = nullptr;
  bool skip_requested_ = false;
  struct PlayingOneOff {
    OneOffText text;
    SpeechAnnouncement* announcement;
  };
  std::vector<PlayingOneOff> one_offs_playing_;
  std::uint64_t last_one_off_id_ = 0;

  mutable std::mutex hooks_mutex_;
  std::function<void()> queue_observer_;
  OutputObserver output_observer_;
  std::string output_failure_;  // the last playback's, under hooks_mutex_
  TextTransform transform_;
};

}  // namespace tamsel
