/*
 * Builds the OBS connection from the "obs" section of the settings file, taking the password from
 * an environment variable rather than the file, and keeps one copy for the whole process.
 */
#include "output/obs_connection.h"

#include <cstdlib>
#include <limits>

#include "core/console.h"
#include "core/render.h"

namespace tamsel {

namespace {

unsigned short obs_port(const Json& section) {
  const auto found = section.find("port");
  if (found == section.end()) return OBS_PORT;
  const std::optional<long long> port = whole_number(*found);
  // A port of 0, a negative number, 70000 or a value that is not whole falls back to OBS_PORT with
  // a console line, not an error.
  if (!port || *port < 1 || *port > std::numeric_limits<unsigned short>::max()) {
    console_line("OBS port " + render(*found) + " in " + SETTINGS_FILE + " is not a TCP port; using " +
                 text_form(Json(OBS_PORT)));
    return OBS_PORT;
  }
  return static_cast<unsigned short>(*port);
}

}  // namespace

ObsConnection read_obs_connection(const std::filesystem::path& settings_file) {
  const Json section = read_settings_section("obs", settings_file);
  ObsConnection connection;
  connection.host = setting_text(section, "host", OBS_HOST);
  connection.port = obs_port(section);
  if (const char* password = std::getenv(OBS_PASSWORD_VARIABLE)) connection.password = password;
  return connection;
}

const ObsConnection& default_obs_connection() {
  // Read on the first call only; later edits to the settings file are not seen.
  static const ObsConnection connection = read_obs_connection();
  return connection;
}

}  // namespace tamsel
