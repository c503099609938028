#pragma once
// The replay of a test file through the composer, on the window thread:
// start lists at once while loading, the other messages one by one with a
// fixed delay between them, driven by the window's one-shot timer.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/program_context.h"

class QObject;

namespace tamsel {

class Replay {
 public:
  // The composer's entry: process_zel_message(message, source).
  using Composer = std::function<void(const Json& message, const std::string& source)>;
  using StatusLine = std::function<void(const std::string& text)>;
  // Runs the callback on the window thread after the given milliseconds.
  using OneShotTimer = std::function<void(long long milliseconds, std::function<void()> callback)>;

  // A relative file name is read in the context's folder; its log and
  // console lines go to the context's.
  Replay(const ProgramContext& context, Composer composer, StatusLine status, OneShotTimer timer);

  // "Run Test": reads the three entries, loads the file, applies its start
  // lists and sends the first message. A replay still sending is cancelled.
  void run_simulation(const std::string& file_text, const std::string& count_text, const std::string& delay_text);

  // One step: sends message `index` and schedules the next, or ends the replay.
  void send_next(std::size_t index = 0);

  // Told (window thread) when a replay starts sending and when it has ended,
  // completed or failed, so the console can mark its texts as a test's.
  void on_running(std::function<void(bool running)> changed) { running_changed_ = std::move(changed); }

  const std::vector<Json>& sim_messages() const { return sim_messages_; }
  double sim_delay() const { return sim_delay_; }

 private:
  void load(const std::string& filename, long long limit, bool limited);
  void send(std::size_t index);
  void report_failure(const std::string& description);
  void set_running(bool running);

  const ProgramContext context_;
  Composer composer_;
  StatusLine status_;
  OneShotTimer timer_;
  std::function<void(bool)> running_changed_;
  bool running_ = false;
  std::vector<Json> sim_messages_;
  double sim_delay_ = 0;
  // Each run gets a new number; a pending step of an earlier run does nothing.
  unsigned long long run_ = 0;
};

// The replay's one-shot timer on the window's event loop: runs each callback
// on the thread of `context` (the window thread) after its milliseconds; a
// callback is dropped when `context` is destroyed first.
Replay::OneShotTimer one_shot_timer(QObject& context);

}  // namespace tamsel
