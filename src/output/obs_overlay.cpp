/*
 * Sends the overlay's SetInputSettings requests to OBS: a text input's text and font, or a colour
 * input's size. Each call makes one obs_request over its own connection. Failures are caught and
 * logged, so callers never see them. The overloads without a connection use the process-wide one
 * read from the settings file.
 */
#include "output/obs_overlay.h"

#include <exception>

#include "core/application_logger.h"
#include "core/console.h"
#include "core/render.h"
#include "output/obs_client.h"

namespace tamsel {

namespace {

void set_input_settings(const ObsConnection& connection, const std::string& input_name, const Json& input_settings,
                        bool overlay) {
  // `overlay` true merges the given settings into the input's existing ones; false replaces them
  // all.
  obs_request(connection, "SetInputSettings",
              Json{{"inputName", input_name}, {"inputSettings", input_settings}, {"overlay", overlay}});
}

}  // namespace

void send_text_to_obs(const ObsConnection& connection, const std::string& text_source,
                      const std::string& message_text, int font_size) {
  try {
    const Json settings = {{"text", message_text}, {"font", {{"face", "Arial"}, {"size", font_size}}}};
    // With overlay false, every setting not given here returns to its default.
    set_input_settings(connection, text_source, settings, false);
    // Reached only after obs_request has returned, so the console line reports a text that OBS
    // accepted.
    console_line("OBS " + text_source + ": " + message_text);
  } catch (const std::exception& failure) {
    log_message("OBS text failed " + text_source + ": " + text_form(failure));
  }
}

void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) {
  send_text_to_obs(default_obs_connection(), text_source, message_text, font_size);
}

void resize_leaderboard_background(const ObsConnection& connection, const std::string& color_source, int row_count) {
  try {
    // Wide arithmetic: a row count near the top of int must not overflow.
    const long long height = BASE_HEIGHT + static_cast<long long>(row_count) * ROW_HEIGHT;
    // For example, 5 rows give 30 + 5 × 20 = 130, so 150 x 130; overlay true keeps the colour
    // setting untouched.
    set_input_settings(connection, color_source, {{"width", FIXED_WIDTH}, {"height", height}}, true);
    console_line("OBS " + color_source + ": " + text_form(Json(FIXED_WIDTH)) + " x " + text_form(Json(height)));
  } catch (const std::exception& failure) {
    log_message("OBS background resize failed " + color_source + ": " + text_form(failure));
  }
}

void resize_leaderboard_background(const std::string& color_source, int row_count) {
  resize_leaderboard_background(default_obs_connection(), color_source, row_count);
}

}  // namespace tamsel
