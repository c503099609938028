#pragma once
// A speech queue that a test fills by hand. It carries out the console's
// actions on its list, records them, and tells its observer of each change
// on the thread that made it, as the speech pipeline does.
#include <algorithm>
#include <mutex>
#include <utility>

#include "app/speech_queue_controls.h"

namespace tamsel::testing {

class FakeQueue final : public SpeechQueueControls {
 public:
  SpeechQueueState state() const override {
    const std::lock_guard lock(mutex_);
    return state_;
  }
  void pause() override { change("pause", [](SpeechQueueState& s) { s.paused = true; }); }
  void resume() override { change("resume", [](SpeechQueueState& s) { s.paused = false; }); }
  void skip() override {
    change("skip", [](SpeechQueueState& s) {
      s.playing.reset();
      s.one_offs.clear();
    });
  }
  void remove(std::uint64_t id) override {
    change("remove " + std::to_string(id),
           [id](SpeechQueueState& s) { std::erase_if(s.pending, [id](const QueuedSentence& q) { return q.id == id; }); });
  }
  std::vector<QueuedSentence> clear() override {
    std::vector<QueuedSentence> dropped;
    change("clear", [&dropped](SpeechQueueState& s) { dropped = std::exchange(s.pending, {}); });
    return dropped;
  }
  void restore(const std::vector<QueuedSentence>& sentences) override {
    change("restore " + std::to_string(sentences.size()),
           [&sentences](SpeechQueueState& s) { s.pending.insert(s.pending.begin(), sentences.begin(), sentences.end()); });
  }
  void on_change(std::function<void()> changed) override {
    const std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
  }

  void queue(std::uint64_t id, const std::string& text, std::chrono::system_clock::time_point queued) {
    change("", [&](SpeechQueueState& s) { s.pending.push_back({id, text, queued}); });
  }
  // A one-off sentence begins beside the queue.
  void speak_one_off(std::uint64_t id, const std::string& text, std::chrono::system_clock::time_point started) {
    change("", [&](SpeechQueueState& s) { s.one_offs.push_back({id, text, started}); });
  }
  // The worker takes the oldest waiting sentence.
  void take_next() {
    change("", [](SpeechQueueState& s) {
      s.playing = s.pending.front();
      s.pending.erase(s.pending.begin());
    });
  }
  std::vector<std::string> actions() const {
    const std::lock_guard lock(mutex_);
    return actions_;
  }
  bool has_observer() const {
    const std::lock_guard lock(mutex_);
    return static_cast<bool>(changed_);
  }

 private:
  template <typename Change>
  void change(const std::string& action, Change apply) {
    std::function<void()> changed;
    {
      const std::lock_guard lock(mutex_);
      if (!action.empty()) actions_.push_back(action);
      apply(state_);
      changed = changed_;
    }
    if (changed) changed();
  }

  mutable std::mutex mutex_;
  SpeechQueueState state_;
  std::vector<std::string> actions_;
  std::function<void()> changed_;
};

}  // namespace tamsel::testing
