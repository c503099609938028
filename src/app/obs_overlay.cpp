/*
 * Turns the composer's overlay calls into ObsUpdate values for the OBS writer. Between
 * begin_message and end_message the updates collect in message_ and go over as one batch; outside
 * a message each goes over alone.
 */
#include "app/obs_overlay.h"

#include <utility>

#include "output/obs/obs_writer.h"

namespace tamsel {

void ObsOverlay::send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) {
  hand(ObsUpdate::text_update(text_source, message_text, font_size));
}

void ObsOverlay::resize_leaderboard_background(const std::string& color_source, int row_count) {
  hand(ObsUpdate::background_update(color_source, row_count));
}

void ObsOverlay::begin_message() {
  in_message_ = true;
  message_.clear();
}

void ObsOverlay::end_message() {
  in_message_ = false;
  // An empty message hands nothing; std::exchange leaves message_ empty for the next one.
  if (!message_.empty()) writer_.hand_message(std::exchange(message_, {}));
}

void ObsOverlay::hand(ObsUpdate update) {
  if (in_message_) {
    message_.push_back(std::move(update));
    return;
  }
  writer_.hand(std::move(update));
}

}  // namespace tamsel
