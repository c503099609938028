#include "output/obs/obs_update.h"

#include "core/application_logger.h"
#include "core/console.h"
#include "core/render.h"
#include "output/obs/obs_session.h"

namespace tamsel {

namespace {

constexpr const char* kFontFace = "Arial";

// Wide arithmetic: a row count near the top of int must not overflow.
long long panel_height(const ObsUpdate& update) {
  return BASE_HEIGHT + static_cast<long long>(update.row_count) * ROW_HEIGHT;
}

// The font a text update sets: Arial of its size, or, keeping the input's
// style, the font OBS has with only the size changed (Arial where it has no face).
Json font_of(const ObsUpdate& update, const Json* font_in_obs) {
  Json font = font_in_obs != nullptr && font_in_obs->is_object() ? *font_in_obs : Json::object();
  if (!font.contains("face") || !font["face"].is_string()) font["face"] = kFontFace;
  font["size"] = update.font_size;
  return font;
}

ObsRequest set_input_settings(const ObsUpdate& update, bool keep_style, const Json* font_in_obs) {
  if (update.kind == ObsUpdate::Kind::background) {
    // With overlay true OBS keeps the panel's other settings, its colour above all.
    return {"SetInputSettings",
            {{"inputName", update.input},
             {"inputSettings", {{"width", FIXED_WIDTH}, {"height", panel_height(update)}}},
             {"overlay", true}}};
  }
  // Overlay false: OBS resets every other setting of the input to its default.
  return {"SetInputSettings",
          {{"inputName", update.input},
           {"inputSettings", {{"text", update.text}, {"font", font_of(update, keep_style ? font_in_obs : nullptr)}}},
           {"overlay", keep_style}}};
}

// One request alone, several in one batch.
std::vector<ObsOutcome> send_all(ObsSession& session, const std::vector<ObsRequest>& requests) {
  if (requests.size() == 1) return {session.send(requests.front())};
  return session.send_batch(requests);
}

// The "font" setting each text input of `updates` has in OBS now (null where
// it has none, or for a panel).
std::vector<Json> fonts_in_obs(ObsSession& session, const std::vector<ObsUpdate>& updates) {
  std::vector<ObsRequest> reads;
  for (const ObsUpdate& update : updates) {
    if (update.kind == ObsUpdate::Kind::text) reads.push_back({"GetInputSettings", {{"inputName", update.input}}});
  }
  std::vector<Json> fonts(updates.size());
  if (reads.empty()) return fonts;
  const std::vector<ObsOutcome> outcomes = send_all(session, reads);
  std::size_t read = 0;
  for (std::size_t index = 0; index < updates.size(); ++index) {
    if (updates[index].kind != ObsUpdate::Kind::text) continue;
    const ObsOutcome& outcome = outcomes[read++];
    // An input OBS does not know is named by the update's own refusal.
    if (outcome.refusal) continue;
    const Json settings = outcome.data.value("inputSettings", Json::object());
    if (settings.is_object()) fonts[index] = settings.value("font", Json());
  }
  return fonts;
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

std::vector<ObsUpdateResult> apply_obs_updates(ObsSession& session, const std::vector<ObsUpdate>& updates) {
  const bool keep_style = session.connection().keep_input_style;
  const std::vector<Json> fonts = keep_style ? fonts_in_obs(session, updates) : std::vector<Json>(updates.size());
  std::vector<ObsRequest> requests;
  requests.reserve(updates.size());
  for (std::size_t index = 0; index < updates.size(); ++index) {
    requests.push_back(set_input_settings(updates[index], keep_style, &fonts[index]));
  }
  const std::vector<ObsOutcome> outcomes = send_all(session, requests);
  std::vector<ObsUpdateResult> results;
  results.reserve(updates.size());
  for (const ObsOutcome& outcome : outcomes) results.push_back(outcome.refusal);
  return results;
}

void apply_obs_update(const ObsConnection& connection, const ObsUpdate& update) {
  const ObsUpdateResult result =
      on_own_session(connection, [&](ObsSession& session) { return apply_obs_updates(session, {update}).front(); });
  if (result) throw *result;
  console_line(obs_console_line(update));
}

std::string obs_console_line(const ObsUpdate& update) {
  if (update.kind == ObsUpdate::Kind::text) return "OBS " + update.input + ": " + update.text;
  return "OBS " + update.input + ": " + text_form(Json(FIXED_WIDTH)) + " x " + text_form(Json(panel_height(update)));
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
