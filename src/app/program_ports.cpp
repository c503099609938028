#include "app/program_ports.h"

#include "app/control_window.h"
#include "intake/socketio_client.h"
#include "intake/socketio_endpoint.h"
#include "output/obs_writer.h"
#include "output/speech_program.h"

namespace tamsel {

void ObsOverlay::send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) {
  writer_.send_text_to_obs(text_source, message_text, font_size);
}

void ObsOverlay::resize_leaderboard_background(const std::string& color_source, int row_count) {
  writer_.resize_leaderboard_background(color_source, row_count);
}

void QueuedSpeech::speak_queued(const std::string& text) { tamsel::speak_queued(text); }

void WindowLines::attach(ControlWindow& window) {
  const std::lock_guard lock(mutex_);
  window_ = &window;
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

void ScoringServiceConnection::connect() { client_.connect(read_scoring_service_endpoint()); }

void ScoringServiceConnection::disconnect(std::function<void()> then) { client_.disconnect(std::move(then)); }

}  // namespace tamsel
