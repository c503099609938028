#include "output/obs/obs_connection.h"

#include <cstdlib>
#include <limits>

#include "core/console.h"
#include "core/render.h"

namespace tamsel {

namespace {

unsigned short obs_port(const SettingsSection& section) {
  const auto found = section.values.find("port");
  if (found == section.values.end()) return OBS_PORT;
  const std::optional<long long> port = whole_number(*found);
  if (!port || *port < 1 || *port > std::numeric_limits<unsigned short>::max()) {
    console_line("OBS port " + render(*found) + " in " + section.file + " is not a TCP port; using " +
                 text_form(Json(OBS_PORT)));
    return OBS_PORT;
  }
  return static_cast<unsigned short>(*port);
}

}  // namespace

ObsConnection read_obs_connection(const ProgramSettings& program_settings) {
  const SettingsSection section = program_settings.section("obs");
  ObsConnection connection;
  connection.settings_file = section.file;
  connection.host = setting_text(section, "host", OBS_HOST);
  connection.port = obs_port(section);
  if (const char* password = std::getenv(OBS_PASSWORD_VARIABLE)) connection.password = password;
  return connection;
}

}  // namespace tamsel
