#pragma once
// The cool-down of the online voice: after it fails, the fallback voice
// speaks at once for a while instead of waiting for the online voice's
// time-outs again; then one text tries the online voice again.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "core/clocks.h"

namespace tamsel {

// Which voice speaks, and since when (wall clock), for the window's status.
struct VoiceState {
  bool online = true;  // false: the fallback voice speaks
  std::chrono::system_clock::time_point since;
  std::string reason{};  // why the online voice was set aside
};

class VoiceCooldown {
 public:
  using LogLine = std::function<void(const std::string&)>;
  using Observer = std::function<void(const VoiceState&)>;

  VoiceCooldown(std::chrono::milliseconds retry_after, LogLine log, Clocks clocks = {});

  // Whether this text should try the online voice. While it is set aside:
  // false, except for one text once the cool-down has passed (the retry);
  // other texts keep to the fallback until that one has told how it went.
  bool try_online();

  // What the online voice did with a text that try_online() let through.
  void online_failed(const std::string& reason = {});
  void online_spoke();
  // Neither: the text was skipped or abandoned before the voice was done.
  void online_untold();

  VoiceState state() const;

  // The length of the next cool-downs (the speech settings changed); one
  // running keeps its end.
  void set_retry_after(std::chrono::milliseconds retry_after);

  // Called on each change of state, on the speaking thread, outside any lock.
  void set_observer(Observer observer);

 private:
  void changed(const std::string& line);

  std::chrono::milliseconds retry_after_;
  LogLine log_;
  const Clocks clocks_;
  mutable std::mutex mutex_;
  VoiceState state_;
  std::chrono::steady_clock::time_point retry_at_;
  bool retrying_ = false;
  Observer observer_;
};

}  // namespace tamsel
