#pragma once
// Texts spoken at once, beside the queue (the Speak button, the scoring
// service's simple events): a few at the same time, each on a one-off speech
// thread, the next few waiting for one of those, the rest dropped.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/clocks.h"
#include "output/speech/announcement_speaker.h"
#include "output/speech/speech_queue_view.h"

namespace tamsel {

class SpeechOneOffs {
 public:
  // One-off texts spoken at the same time, each on a thread of its own.
  static constexpr int MAX_VOICES = 3;
  // One-off texts that wait for one of those threads; a text beyond these is
  // dropped: said minutes late, over later scores, it would mislead more than
  // it tells. A flood of them gives one log line as it begins, naming the
  // first text dropped, and one with the count once a text can wait again.
  static constexpr std::size_t MAX_WAITING = 16;

  // `speaker` speaks each text and must outlive this; `changed` is called,
  // outside the locks here, whenever a text begins or ends. `clocks` stamp
  // when each began.
  SpeechOneOffs(AnnouncementSpeaker& speaker, std::function<void()> changed, Clocks clocks = {});
  // Waits for every one-off speech thread.
  ~SpeechOneOffs();
  SpeechOneOffs(const SpeechOneOffs&) = delete;
  SpeechOneOffs& operator=(const SpeechOneOffs&) = delete;

  // Returns at once: the text is spoken on a one-off thread while fewer than
  // MAX_VOICES speak, else in its turn, or not at all when MAX_WAITING texts
  // wait already.
  void speak_beside(const std::string& text);
  // Speaks the text on the calling thread, shown and skipped like the others.
  void speak_here(const std::string& text) noexcept;

  // Stops every one-off text being spoken; false when none is.
  bool skip();

  // Fills the one-off part of `view`.
  void show_in(SpeechQueueView& view) const;

 private:
  class Playing;
  struct PlayingOneOff {
    SpokenText text;
    SpeechAnnouncement* announcement;
  };

  void thread_loop(std::string text);

  AnnouncementSpeaker& speaker_;
  const SpeechLines lines_;
  const Clocks clocks_;
  const std::function<void()> changed_;

  mutable std::mutex mutex_;
  std::condition_variable thread_ended_;
  int running_ = 0;
  int threads_started_ = 0;
  std::deque<std::string> waiting_;
  // Texts dropped since the waiting list was last full (0: no flood now).
  std::size_t dropped_ = 0;
  std::vector<PlayingOneOff> playing_;
  std::uint64_t last_id_ = 0;
};

}  // namespace tamsel
