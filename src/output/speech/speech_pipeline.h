#pragma once
// The speech pipeline: texts queued by the composer are spoken one after
// another by the "TTSWorker" thread; speak_async speaks one text at once,
// beside the queue, on one of a few one-off speech threads. Each text's
// sound is played while the voice makes it and written to an announcement
// file beside; after playback the previous announcement's file is deleted.
// The queue and its worker, the one-off texts and the speaker they share
// are classes of their own; this is their one face.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/clocks.h"
#include "output/speech/announcement_speaker.h"
#include "output/speech/speech_one_offs.h"
#include "output/speech/speech_queue_view.h"
#include "output/speech/speech_queue_worker.h"

namespace tamsel {

class SpeechPipeline {
 public:
  using TextTransform = AnnouncementSpeaker::TextTransform;
  using OutputObserver = AnnouncementSpeaker::OutputObserver;

  static constexpr int MAX_ONE_OFF_VOICES = SpeechOneOffs::MAX_VOICES;
  static constexpr std::size_t MAX_ONE_OFF_WAITING = SpeechOneOffs::MAX_WAITING;
  static constexpr std::size_t MAX_SPOKEN_CHARACTERS = AnnouncementSpeaker::MAX_SPOKEN_CHARACTERS;

  // `clocks` time the cool-down and the age limit, and stamp the texts.
  // Throws std::invalid_argument without an engine or a player.
  explicit SpeechPipeline(SpeechParts parts, Clocks clocks = {});
  // Stops taking texts from the queue and waits for the text being spoken
  // and for every one-off speech thread. The program's own pipeline is never
  // destroyed: closing the window ends the program with its speech threads.
  ~SpeechPipeline() = default;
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
  // Speaks the text beside the queue and returns at once (see SpeechOneOffs).
  void speak_async(const std::string& text);
  // Renders, plays and rotates one announcement on the calling thread;
  // returns when it is over and never throws.
  void speak(const std::string& text) noexcept;

  // The operator's controls of the queue; each says what it did in one log line.
  void pause();
  void resume();
  // Stops what is spoken now, the queued text and the one-off ones; the
  // worker goes on with the next.
  void skip();
  bool remove_pending(std::uint64_t id);
  std::vector<QueuedText> clear_pending();
  void restore_pending(std::vector<QueuedText> entries);

  SpeechQueueView queue_view() const;
  // Called, outside the pipeline's locks, whenever the waiting texts or the
  // texts being spoken change; read queue_view() from it.
  void set_queue_observer(std::function<void()> observer);

  // Which voice speaks now, and its observer (see VoiceCooldown).
  VoiceState voice_state() const;
  void set_voice_observer(VoiceCooldown::Observer observer);
  // Whether sound reaches the output (see AnnouncementSpeaker).
  void set_output_observer(OutputObserver observer);
  // Applied to the text handed to the voices only (see AnnouncementSpeaker).
  void set_text_transform(TextTransform transform);

 private:
  void queue_changed();

  // The observer first: the worker and the one-off threads call it until they end.
  mutable std::mutex observer_mutex_;
  std::function<void()> queue_observer_;
  AnnouncementSpeaker speaker_;
  SpeechQueueWorker worker_;
  SpeechOneOffs one_offs_;
};

}  // namespace tamsel
