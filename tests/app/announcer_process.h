#pragma once
// tamsel_gui run by a test in the working directory: on Qt's offscreen
// platform, the local voice writing its sound into a WAV file there, OBS
// where the test says, the console in "console.txt". TAMSEL_GUI_PATH names
// the program.
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/application_logger.h"
#include "core/json.h"
#include "intake/relay_harness.h"
#include "output/obs/obs_connection.h"
#include "support/child_program.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {

inline constexpr const char* ANNOUNCER_CONSOLE = "console.txt";
inline constexpr const char* ANNOUNCEMENT_SOUND = "announcements.wav";
inline constexpr const char* SAMPLE_EVENT_ID = "26U042";

// The settings file of a run: an inactive entry, then the entry in use
// (KolbreckANN at Kolbreck Lake); the local voice with no fallback, so no
// voice service is ever asked; OBS at `obs_host` and `obs_port`.
inline Json announcer_settings(const std::string& obs_host, unsigned short obs_port) {
  const Json events = Json::array(
      {{{"eventId", SAMPLE_EVENT_ID}, {"subEventId", "LAKE 2"}, {"status", "Inactive"},
        {"outputPrefix", "DravenmereANN"}, {"lakeTarget", "Dravenmere Lake"}},
       {{"eventId", SAMPLE_EVENT_ID}, {"subEventId", "LAKE 1"}, {"status", "Active"},
        {"outputPrefix", "KolbreckANN"}, {"lakeTarget", "Kolbreck Lake"}}});
  const Json speech = {{"engine", "local"},
                       {"fallback", "none"},
                       {"output", {{"module", "wav"}, {"device", ANNOUNCEMENT_SOUND}}}};
  return {{"events", events}, {"obs", {{"host", obs_host}, {"port", obs_port}}}, {"speech", speech}};
}

// The announcer, started at once; `obs_password` goes into
// TAMSEL_OBS_PASSWORD, none removes that variable. Its announcement files go
// into the working directory too, so the test leaves nothing behind.
class AnnouncerProcess : public ChildProgram {
 public:
  explicit AnnouncerProcess(std::optional<std::string> obs_password)
      : ChildProgram(TAMSEL_GUI_PATH,
                     {{"QT_QPA_PLATFORM", "offscreen"},
                      {"TMPDIR", std::filesystem::current_path().string()},
                      {OBS_PASSWORD_VARIABLE, std::move(obs_password)}},
                     ANNOUNCER_CONSOLE) {}
};

// The relay's port on loopback.
inline constexpr unsigned short ANNOUNCER_RELAY_PORT = 6002;

// A connection to the announcer's relay, made the moment it listens; none
// when the announcer ended or the relay never listened.
inline std::unique_ptr<LegacyClient> connect_as_soon_as_listening(ChildProgram& announcer) {
  std::unique_ptr<LegacyClient> client;
  eventually([&] {
    try {
      client = std::make_unique<LegacyClient>(ANNOUNCER_RELAY_PORT);
      return true;
    } catch (const boost::system::system_error&) {
      return !announcer.running();
    }
  });
  return client;
}

// The application log's one-line messages that start with `prefix`, in
// order, each without its timestamp and without the prefix.
inline std::vector<std::string> logged_after(const std::string& prefix) {
  static const std::regex timestamped(R"((?:^|\n)\d{8}_\d{6}: ([^\n]*))");
  const std::string log = read_file(APPLICATION_LOG_FILE);
  std::vector<std::string> found;
  for (std::sregex_iterator at(log.begin(), log.end(), timestamped), end; at != end; ++at) {
    const std::string message = (*at)[1];
    if (message.rfind(prefix, 0) == 0) found.push_back(message.substr(prefix.size()));
  }
  return found;
}

}  // namespace tamsel::testing
