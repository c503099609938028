#include "app/obs_overlay.h"

#include "output/obs/obs_writer.h"

namespace tamsel {

void ObsOverlay::send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) {
  writer_.send_text_to_obs(text_source, message_text, font_size);
}

void ObsOverlay::resize_leaderboard_background(const std::string& color_source, int row_count) {
  writer_.resize_leaderboard_background(color_source, row_count);
}

}  // namespace tamsel
