/*
 * Forwards every overlay text to OBS and, when a graphics feed is there, to it as well; background
 * resizes go to OBS only.
 */
#include "app/graphics_overlay.h"

#include "output/graphics/graphics_feed.h"

namespace tamsel {

void GraphicsOverlay::send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) {
  obs_.send_text_to_obs(text_source, message_text, font_size);
  if (graphics_) graphics_->obs_text(text_source, message_text);
}

void GraphicsOverlay::resize_leaderboard_background(const std::string& color_source, int row_count) {
  obs_.resize_leaderboard_background(color_source, row_count);
}

}  // namespace tamsel
