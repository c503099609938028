#pragma once
// The speech pipeline: texts queued by the composer are spoken one after
// another by the "TTSWorker" thread; speak_async speaks one text at once on a
// thread of its own. Each text's sound is played while the voice makes it
// and written to an announcement file beside; after playback the previous
// announcement's file is deleted.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clocks.h"
#include "output/audio_player.h"
#include "output/speech_files.h"
#include "output/speech_text_queue.h"
#include "output/voice_cooldown.h"
#include "output/voice_engine.h"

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

// What the operator sees of the queue.
struct SpeechQueueView {
  std::optional<QueuedText> playing;  // the queued text being spoken now
  std::vector<QueuedText> pending;    // oldest first
  bool paused = false;
};

class SpeechPipeline {
 public:
  using TextTransform = std::function<std::string(const std::string&)>;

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

  // Speaks the text on a new thread of its own and returns at once.
  void speak_async(const std::string& text);

  // Renders, plays and rotates one announcement on the calling thread;
  // returns when it is over and never throws.
  void speak(const std::string& text) noexcept;

  // The operator's controls of the queue; each says what it did in one log line.
  // Pause: the worker finishes the text it speaks, then waits.
  void pause();
  void resume();
  // Stops the queued text being spoken now; the worker goes on with the next.
  void skip();
  // Takes one waiting text out; false when it is no longer waiting.
  bool remove_pending(std::uint64_t id);
  void clear_pending();

  SpeechQueueView queue_view() const;
  // Called, outside the pipeline's locks, whenever the waiting texts or the
  // text being spoken change; read queue_view() from it.
  void set_queue_observer(std::function<void()> observer);

  // Which voice speaks now, and its observer (see VoiceCooldown).
  VoiceState voice_state() const;
  void set_voice_observer(VoiceCooldown::Observer observer);

  // Applied to the text handed to the voices only (pronunciations); the
  // lines about a text keep it as composed. Empty: none.
  void set_text_transform(TextTransform transform);

 private:
  void worker_loop();
  bool too_old(const QueuedText& entry);
  void speak_entry(const QueuedText& entry);
  void speak_guarded(const std::string& text, bool queued) noexcept;
  void speak_announcement(const std::string& text, bool queued);
  bool speak_with_voices(const SpeechParts& parts, const std::string& text, SpeechAnnouncement& announcement);
  bool speak_with(VoiceEngine& engine, const std::string& voice, const std::string& text,
                  SpeechAnnouncement& announcement);
  std::string voice_text(const std::string& text);
  bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds file_wait);
  std::shared_ptr<const SpeechParts> current_parts() const;
  void queue_changed();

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
  std::atomic<int> one_off_count_{0};

  // One voice at a time, when the parts ask for it.
  std::mutex voice_mutex_;

  // The queued text being spoken and its announcement, for skip and the view.
  mutable std::mutex playing_mutex_;
  std::optional<QueuedText> playing_;
  SpeechAnnouncement* playing_announcement_ = nullptr;
  bool skip_requested_ = false;

  mutable std::mutex hooks_mutex_;
  std::function<void()> queue_observer_;
  TextTransform transform_;
};

}  // namespace tamsel
