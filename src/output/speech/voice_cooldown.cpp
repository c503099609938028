#include "output/speech/voice_cooldown.h"

#include "core/render.h"

namespace tamsel {

VoiceCooldown::VoiceCooldown(std::chrono::milliseconds retry_after, LogLine log, Clocks clocks)
    : retry_after_(retry_after), log_(std::move(log)), clocks_(std::move(clocks)) {
  state_.since = clocks_.wall_now();
}

bool VoiceCooldown::try_online() {
  const std::lock_guard lock(mutex_);
  if (state_.online) return true;
  if (retrying_ || clocks_.steady_now() < retry_at_) return false;
  retrying_ = true;
  return true;
}

void VoiceCooldown::online_failed(const std::string& reason) {
  std::chrono::milliseconds retry_after;
  {
    const std::lock_guard lock(mutex_);
    retry_after = retry_after_;
    retrying_ = false;
    retry_at_ = clocks_.steady_now() + retry_after_;
    // A failed retry starts a new cool-down but changes nothing to show.
    if (!state_.online) return;
    state_ = {false, clocks_.wall_now(), reason};
  }
  const long long ms = retry_after.count();
  const Json seconds = ms % 1000 == 0 ? Json(ms / 1000) : Json(static_cast<double>(ms) / 1000);
  changed("The online voice failed and is set aside for " + text_form(seconds) +
          " s: the fallback voice speaks until then");
}

void VoiceCooldown::online_spoke() {
  {
    const std::lock_guard lock(mutex_);
    retrying_ = false;
    if (state_.online) return;
    state_ = {true, clocks_.wall_now()};
  }
  changed("The online voice is back");
}

void VoiceCooldown::online_untold() {
  const std::lock_guard lock(mutex_);
  retrying_ = false;
}

void VoiceCooldown::changed(const std::string& line) {
  log_(line);
  Observer observer;
  VoiceState now;
  {
    const std::lock_guard lock(mutex_);
    observer = observer_;
    now = state_;
  }
  if (observer) observer(now);
}

void VoiceCooldown::set_retry_after(std::chrono::milliseconds retry_after) {
  const std::lock_guard lock(mutex_);
  retry_after_ = retry_after;
}

VoiceState VoiceCooldown::state() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

void VoiceCooldown::set_observer(Observer observer) {
  const std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

}  // namespace tamsel
