#pragma once
// What the operator console may do with the queue of announcements waiting
// to be spoken. Implemented over the speech pipeline, which writes one log
// line per action; every call is quick and safe from the window thread (none
// waits for a voice or for playback).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tamsel {

struct QueuedSentence {
  std::uint64_t id = 0;
  std::string text;
  std::chrono::system_clock::time_point queued;
  // While it is spoken: the voice speaking it ("neural voice en-US-AriaNeural",
  // "local voice"), empty until one is chosen; and, for a queued sentence,
  // when the voice began (a one-off one begins as it is `queued`).
  std::string voice{};
  std::optional<std::chrono::system_clock::time_point> started{};
  bool operator==(const QueuedSentence&) const = default;
};

struct SpeechQueueState {
  std::optional<QueuedSentence> playing;  // the queued sentence being spoken now
  std::vector<QueuedSentence> pending;    // oldest first
  bool paused = false;
  // Spoken beside the queue now (the Speak button, the scoring service's
  // simple events), oldest first; `queued` is when each began.
  std::vector<QueuedSentence> one_offs;
};

class SpeechQueueControls {
 public:
  virtual ~SpeechQueueControls() = default;

  virtual SpeechQueueState state() const = 0;

  // Pause lets the sentence playing now finish; the next one waits for resume.
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Stops what plays now: the queued sentence and the one-off ones.
  virtual void skip() = 0;
  // Drops one waiting sentence, if it is still waiting.
  virtual void remove(std::uint64_t id) = 0;
  // Drops every waiting sentence and returns them, oldest first.
  virtual std::vector<QueuedSentence> clear() = 0;
  // Puts sentences that clear() dropped back at the front of the queue.
  virtual void restore(const std::vector<QueuedSentence>& sentences) = 0;

  // `changed` runs, on any thread, whenever the sentences or the pause
  // change. One observer; a later call replaces it, an empty one removes it.
  virtual void on_change(std::function<void()> changed) = 0;
};

}  // namespace tamsel
