#include "output/obs/obs_update.h"

#include "core/application_logger.h"
#include "core/console.h"
#include "core/render.h"
#include "output/obs/obs_client.h"

namespace tamsel {

namespace {

void set_input_settings(const ObsConnection& connection, const std::string& input_name, const Json& input_settings,
                        bool overlay) {
  obs_request(connection, "SetInputSettings",
              Json{{"inputName", input_name}, {"inputSettings", input_settings}, {"overlay", overlay}});
}

// Applies the update and never hands a failure back: it becomes one log line.
void apply_or_log(const ObsConnection& connection, const ObsUpdate& update) {
  try {
    apply_obs_update(connection, update);
  } catch (const std::exception& failure) {
    log_message(obs_failure_line(update, failure));
  }
}

}  // namespace

ObsUpdate ObsUpdate::text_update(std::string input, std::string text, int font_size) {
  return {Kind::text, std::move(input), std::move(text), font_size, 0};
}

ObsUpdate ObsUpdate::background_update(std::string input, int row_count) {
  return {Kind::background, std::move(input), "", 0, row_count};
}

void apply_obs_update(const ObsConnection& connection, const ObsUpdate& update) {
  if (update.kind == ObsUpdate::Kind::text) {
    const Json settings = {{"text", update.text}, {"font", {{"face", "Arial"}, {"size", update.font_size}}}};
    set_input_settings(connection, update.input, settings, false);
    console_line("OBS " + update.input + ": " + update.text);
    return;
  }
  // Wide arithmetic: a row count near the top of int must not overflow.
  const long long height = BASE_HEIGHT + static_cast<long long>(update.row_count) * ROW_HEIGHT;
  set_input_settings(connection, update.input, {{"width", FIXED_WIDTH}, {"height", height}}, true);
  console_line("OBS " + update.input + ": " + text_form(Json(FIXED_WIDTH)) + " x " + text_form(Json(height)));
}

std::string obs_failure_line(const ObsUpdate& update, const std::exception& failure) {
  const char* what = update.kind == ObsUpdate::Kind::text ? "OBS text failed " : "OBS background resize failed ";
  return what + update.input + ": " + text_form(failure);
}

void send_text_to_obs(const ObsConnection& connection, const std::string& text_source,
                      const std::string& message_text, int font_size) {
  apply_or_log(connection, ObsUpdate::text_update(text_source, message_text, font_size));
}

void resize_leaderboard_background(const ObsConnection& connection, const std::string& color_source, int row_count) {
  apply_or_log(connection, ObsUpdate::background_update(color_source, row_count));
}

}  // namespace tamsel
