/*
 * Fills an ObsConnection from the "obs" settings section (host, port and the keep-input-style
 * flag, each through a setting helper with its default) and the password from the environment; the
 * time-outs keep their struct defaults.
 */
#include "output/obs/obs_connection.h"

#include <cstdlib>

namespace tamsel {

ObsConnection read_obs_connection(const ProgramSettings& program_settings) {
  const SettingsSection section = program_settings.section("obs");
  ObsConnection connection;
  // Kept so that a message can name the file the host came from.
  connection.settings_file = section.file;
  connection.host = setting_text(section, "host", OBS_HOST);
  connection.port = setting_port(section, "port", OBS_PORT, "OBS port");
  connection.keep_input_style =
      setting_flag(section, OBS_KEEP_INPUT_STYLE_KEY, false, std::string("OBS ") + OBS_KEEP_INPUT_STYLE_KEY);
  // An unset variable leaves the password empty, so identify_message sends no authentication and
  // throws if OBS asks for one.
  if (const char* password = std::getenv(OBS_PASSWORD_VARIABLE)) connection.password = password;
  return connection;
}

}  // namespace tamsel
