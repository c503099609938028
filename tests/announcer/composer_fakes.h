#pragma once
// In-memory stand-ins for everything the composer reaches outside itself,
// and a composer on them. Each records what it was given, under its own lock,
// so the composer may call it from several threads.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "announcer/announcer_ports.h"
#include "announcer/composer.h"
#include "core/platform_thread_name.h"
#include "results/leaderboard.h"
#include "results/start_list.h"
#include "support/test_context.h"

namespace tamsel::testing {

// Texts appended from any thread, read back in order.
class LockedList {
 public:
  void add(std::string text) {
    const std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
  }
  std::vector<std::string> all() const {
    const std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// Calls as texts, "MessageMid/48: Announced Skier: ..." and "MessageBoardColor/rows: 1".
class RecordingOverlay final : public OverlaySink {
 public:
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) override {
    record(text_source + "/" + std::to_string(font_size) + ": " + message_text);
  }
  void resize_leaderboard_background(const std::string& color_source, int row_count) override {
    record(color_source + "/rows: " + std::to_string(row_count));
  }
  void begin_message() override { message_start_ = calls_.all().size(); }
  void end_message() override { messages_.add(std::to_string(calls_.all().size() - message_start_)); }
  std::vector<std::string> calls() const { return calls_.all(); }
  // How many of the calls each message made, one entry per message.
  std::vector<std::string> message_sizes() const { return messages_.all(); }
  // Runs before each call is recorded; may throw to fail the call.
  void before_each_call(std::function<void(const std::string& call)> hook) { hook_ = std::move(hook); }

 private:
  void record(const std::string& call) {
    if (hook_) hook_(call);
    calls_.add(call);
  }
  LockedList calls_;
  LockedList messages_;
  // Under the composer's lock, which serves one message at a time.
  std::size_t message_start_ = 0;
  std::function<void(const std::string&)> hook_;
};

class RecordingSpeech final : public SpeechSink {
 public:
  void speak_queued(const std::string& text) override {
    // One lock for both, so the two lists stay in step.
    const std::lock_guard lock(mutex_);
    spoken_.add(text);
    threads_.add(current_thread_name());
  }
  std::vector<std::string> spoken() const { return spoken_.all(); }
  // The name of the thread that queued each sentence.
  std::vector<std::string> threads() const { return threads_.all(); }

 private:
  std::mutex mutex_;
  LockedList spoken_;
  LockedList threads_;
};

class RecordingLastEvent final : public LastEventLine {
 public:
  void set_last_event(const std::string& text) override { lines_.add(text); }
  std::vector<std::string> lines() const { return lines_.all(); }

 private:
  LockedList lines_;
};

// A clock that only moves when told to.
class FakeClock final : public WallClock {
 public:
  double now_seconds() const override {
    const std::lock_guard lock(mutex_);
    return now_;
  }
  void set(double seconds) {
    const std::lock_guard lock(mutex_);
    now_ = seconds;
  }
  void advance(double seconds) {
    const std::lock_guard lock(mutex_);
    now_ += seconds;
  }

 private:
  mutable std::mutex mutex_;
  double now_ = 1'000'000.0;
};

class FixedLake final : public LakeSetting {
 public:
  explicit FixedLake(std::string lake) : lake_(std::move(lake)) {}
  std::string lake_target() const override {
    const std::lock_guard lock(mutex_);
    return lake_;
  }
  void set(std::string lake) {
    const std::lock_guard lock(mutex_);
    lake_ = std::move(lake);
  }

 private:
  mutable std::mutex mutex_;
  std::string lake_;
};

// A composer on the stores of one event, in the working directory the caller
// has set up, with the fakes above for its speech, last-event line, clock and
// lake ("Pine Lake"); the overlay is the caller's, and so is the speech
// when the caller gives one.
struct ComposerOnFakes {
  explicit ComposerOnFakes(OverlaySink& overlay, const std::string& event_id = "E1")
      : ComposerOnFakes(overlay, speech, event_id) {}
  ComposerOnFakes(OverlaySink& overlay, SpeechSink& speech_sink, const std::string& event_id = "E1")
      : l_board(context, event_id),
        s_list(context, event_id),
        composer(context, l_board, s_list, {overlay, speech_sink, last_event, clock, lake}) {}

  // The stores' folder, and the console and log of the composer and the stores.
  TestContext context;
  Leaderboard l_board;
  StartList s_list;
  RecordingSpeech speech;
  RecordingLastEvent last_event;
  FakeClock clock;
  FixedLake lake{"Pine Lake"};
  Composer composer;
};

}  // namespace tamsel::testing
