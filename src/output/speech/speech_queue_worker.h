#pragma once
// The queue of texts the composer hands over and the "TTSWorker" thread that
// speaks them one after another, with the operator's controls of the queue;
// each control says what it did in one log line.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clocks.h"
#include "output/speech/announcement_speaker.h"
#include "output/speech/speech_queue_view.h"
#include "output/speech/speech_text_queue.h"

namespace tamsel {

class SpeechQueueWorker {
 public:
  // `speaker` speaks each text and must outlive the worker; `changed` is
  // called, outside the worker's locks, whenever the waiting texts or the
  // text being spoken change. `clocks` stamp the texts and time the age limit.
  SpeechQueueWorker(AnnouncementSpeaker& speaker, std::function<void()> changed, Clocks clocks = {});
  // Stops taking texts and waits for the one being spoken.
  ~SpeechQueueWorker();
  SpeechQueueWorker(const SpeechQueueWorker&) = delete;
  SpeechQueueWorker& operator=(const SpeechQueueWorker&) = delete;

  // Starts the "TTSWorker" thread unless it is running.
  void start();
  // Adds the text to the queue and returns at once.
  void push(const std::string& text);
  // A text whose turn comes later than this after queueing is dropped; zero
  // keeps every text.
  void set_max_age(std::chrono::milliseconds max_age);

  // Pause: the worker finishes the text it speaks, then waits.
  void pause();
  void resume();
  // Stops the queued text being spoken, if any; false when none is.
  bool skip();
  // Takes one waiting text out; false when it is no longer waiting.
  bool remove_pending(std::uint64_t id);
  // Takes every waiting text out, logging each; returns them, oldest first.
  std::vector<QueuedText> clear_pending();
  // Puts texts that clear_pending() took out back at the front of the queue.
  void restore_pending(std::vector<QueuedText> entries);

  // Fills the queue's part of `view`.
  void show_in(SpeechQueueView& view) const;

 private:
  class Playing;

  void worker_loop();
  bool too_old(const QueuedText& entry);
  void speak_entry(const QueuedText& entry);

  AnnouncementSpeaker& speaker_;
  const SpeechLines lines_;
  const Clocks clocks_;
  const std::function<void()> changed_;
  TextQueue tts_queue_;
  std::atomic<std::chrono::milliseconds> max_age_{std::chrono::milliseconds(0)};

  std::mutex worker_mutex_;
  std::thread tts_thread_;
  std::atomic<bool> worker_running_{false};

  // The queued text being spoken and its announcement, for skip and the view.
  mutable std::mutex playing_mutex_;
  std::optional<QueuedText> playing_;
  std::optional<SpokenText> playing_voice_;
  SpeechAnnouncement* playing_announcement_ = nullptr;
  bool skip_requested_ = false;
};

}  // namespace tamsel
