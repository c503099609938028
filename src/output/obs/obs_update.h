#pragma once
// One change of an on-screen text in OBS Studio (ObsUpdate: a text input's
// text and font size, or the colour panel behind the leaderboard fitted to
// its rows) and the requests that apply it: one SetInputSettings request per
// update, several updates of one message in one RequestBatch. The OBS writer
// applies them on its kept session with apply_obs_updates;
// send_text_to_obs and resize_leaderboard_background apply one on a
// connection of its own on the calling thread, waiting for OBS, and never
// hand a failure to their caller: it becomes one log line.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/obs_input_names.h"
#include "output/obs/obs_connection.h"
#include "output/obs/obs_protocol.h"

namespace tamsel {

class ObsSession;

inline constexpr int FIXED_WIDTH = 150;
inline constexpr int BASE_HEIGHT = 30;
inline constexpr int ROW_HEIGHT = 20;

// One change of one input: a text with its font size, or the size of the
// colour panel for a number of leaderboard rows.
struct ObsUpdate {
  enum class Kind { text, background };

  static ObsUpdate text_update(std::string input, std::string text, int font_size);
  static ObsUpdate background_update(std::string input, int row_count);

  Kind kind = Kind::text;
  std::string input;
  std::string text;   // Kind::text
  int font_size = 0;  // Kind::text
  int row_count = 0;  // Kind::background
};

// What OBS made of one update: nothing when it applied it, or its refusal
// (an input it does not know, for instance).
using ObsUpdateResult = std::optional<ObsRequestRefused>;

// Applies `updates` in order on an open session, one request for a single
// update and one RequestBatch for several. With the connection's keep_input_style, the fonts
// of the text inputs are read first, so that only their size changes. Each
// update's result, in order; throws ObsFailure when the session breaks.
std::vector<ObsUpdateResult> apply_obs_updates(ObsSession& session, const std::vector<ObsUpdate>& updates);

// The same for one update on a connection of its own, printing its console
// line once the connection is closed. Throws ObsFailure (ObsRequestRefused
// when OBS answered with a failed status).
void apply_obs_update(const ObsConnection& connection, const ObsUpdate& update);

// The console line of an update OBS applied: "OBS {input}: {text}" or
// "OBS {input}: 150 x {height}".
std::string obs_console_line(const ObsUpdate& update);

// The log line of a failed update: "OBS text failed {input}: {e}" or
// "OBS background resize failed {input}: {e}".
std::string obs_failure_line(const ObsUpdate& update, const std::exception& failure);

// Replaces every setting of `text_source` by the text and an Arial font of
// `font_size` (OBS resets the input's other settings to their defaults).
void send_text_to_obs(const ObsConnection& connection, const std::string& text_source,
                      const std::string& message_text, int font_size = 64);

// Sizes `color_source` to FIXED_WIDTH x (BASE_HEIGHT + row_count x ROW_HEIGHT),
// keeping its colour.
void resize_leaderboard_background(const ObsConnection& connection, const std::string& color_source, int row_count);

}  // namespace tamsel
