#pragma once
// Where OBS Studio's WebSocket server is and how long each step of a call may
// take. Host and port come from the "obs" object of the settings file, the
// password from the environment; the password is never logged, printed or
// written anywhere.
#include <chrono>
#include <string>

#include "core/program_settings.h"

namespace tamsel {

inline constexpr const char* OBS_HOST = "localhost";
inline constexpr unsigned short OBS_PORT = 4455;
inline constexpr const char* OBS_PASSWORD_VARIABLE = "TAMSEL_OBS_PASSWORD";
inline constexpr const char* OBS_KEEP_INPUT_STYLE_KEY = "keepInputStyle";

struct ObsConnection {
  std::string host = OBS_HOST;
  unsigned short port = OBS_PORT;
  // Empty: identify without authentication.
  std::string password;
  // A text update keeps the input's other settings (colour, outline,
  // alignment, font face and style) and changes only the text and the font
  // size; otherwise OBS resets them to its defaults with every update.
  bool keep_input_style = false;
  // Each bounds one step, so a hung or half-open OBS costs a bounded delay.
  std::chrono::milliseconds connect_timeout{3000};
  std::chrono::milliseconds handshake_timeout{3000};
  std::chrono::milliseconds response_timeout{5000};
  // The settings file the host came from, for the line saying it names none.
  std::string settings_file = SETTINGS_FILE;
};

// Host, port and "keepInputStyle" from the "obs" section (defaults where
// missing; a port outside 1..65535 is reported on the console and replaced
// by the default), the password from TAMSEL_OBS_PASSWORD.
ObsConnection read_obs_connection(const ProgramSettings& program_settings);

}  // namespace tamsel
