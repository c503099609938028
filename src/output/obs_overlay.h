#pragma once
// The on-screen texts in OBS Studio: set a text input's text and font size,
// and fit the colour panel behind the leaderboard to its rows. Each call
// stands alone (its own connection, one SetInputSettings request, close) and
// never hands a failure to its caller: a failure becomes one log line.
#include <string>

#include "core/obs_input_names.h"
#include "output/obs_connection.h"

namespace tamsel {

inline constexpr int FIXED_WIDTH = 150;
inline constexpr int BASE_HEIGHT = 30;
inline constexpr int ROW_HEIGHT = 20;

// Replaces every setting of `text_source` by the text and an Arial font of
// `font_size` (OBS resets the input's other settings to their defaults).
void send_text_to_obs(const ObsConnection& connection, const std::string& text_source,
                      const std::string& message_text, int font_size = 64);
void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size = 64);

// Sizes `color_source` to FIXED_WIDTH x (BASE_HEIGHT + row_count x ROW_HEIGHT),
// keeping its colour.
void resize_leaderboard_background(const ObsConnection& connection, const std::string& color_source, int row_count);
void resize_leaderboard_background(const std::string& color_source, int row_count);

}  // namespace tamsel
