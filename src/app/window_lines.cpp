/*
 * Routes the status and last-event lines to the control window once it is attached and keeps the
 * latest of each until then; the mutex lets any thread call in.
 */
#include "app/window_lines.h"

#include "app/control_window.h"

namespace tamsel {

void WindowLines::attach(ControlWindow& window) {
  const std::lock_guard lock(mutex_);
  window_ = &window;
  // An empty pending text counts as nothing received, so an empty update made before attaching is
  // not replayed.
  if (!pending_status_.empty()) window.set_status(pending_status_);
  if (!pending_last_event_.empty()) window.set_last_event(pending_last_event_);
}

void WindowLines::set_status(const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (window_ == nullptr) {
    pending_status_ = text;
    return;
  }
  window_->set_status(text);
}

void WindowLines::set_last_event(const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (window_ == nullptr) {
    pending_last_event_ = text;
    return;
  }
  window_->set_last_event(text);
}

}  // namespace tamsel
