#pragma once
// tamsel_gui run by a test in the working directory: on Qt's offscreen
// platform, the local voice writing its sound into a WAV file there, OBS
// where the test says, the console in "console.txt". TAMSEL_GUI_PATH names
// the program.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// TMP and TEMP are where Windows keeps its temporary files.
class AnnouncerProcess : public ChildProgram {
 public:
  explicit AnnouncerProcess(std::optional<std::string> obs_password, const std::string& program = TAMSEL_GUI_PATH)
      : ChildProgram(program,
                     {{"QT_QPA_PLATFORM", "offscreen"},
                      {"TMPDIR", std::filesystem::current_path().string()},
                      {"TMP", std::filesystem::current_path().string()},
                      {"TEMP", std::filesystem::current_path().string()},
                      {OBS_PASSWORD_VARIABLE, std::move(obs_password)}},
                     ANNOUNCER_CONSOLE) {}
};

// The relay's port on loopback.
inline constexpr unsigned short ANNOUNCER_RELAY_PORT = 6002;

// True when nothing else listens on `port` of loopback: the relay's own
// binding (address reuse on) would succeed.
inline bool loopback_port_free(unsigned short port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, boost::asio::ip::tcp::v4());
  probe.set_option(boost::asio::socket_base::reuse_address(true));
  boost::system::error_code error;
  probe.bind({boost::asio::ip::make_address("127.0.0.1"), port}, error);
  return !error;
}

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
// order, each without its timestamp and without the prefix. Read line by
// line: a cut giant message is a line of 64 KiB.
inline std::vector<std::string> logged_after(const std::string& prefix) {
  const auto is_timestamp = [](std::string_view text) {
    // "20260417_140327: "
    for (std::size_t at = 0; at < 15; ++at) {
      if (at == 8 ? text[at] != '_' : !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    }
    return text.substr(15, 2) == ": ";
  };
  const std::string log = read_file(APPLICATION_LOG_FILE);
  std::vector<std::string> found;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = std::min(log.find('\n', start), log.size());
    std::string_view line(log.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() >= 17 && is_timestamp(line) && line.substr(17).starts_with(prefix)) {
      found.emplace_back(line.substr(17 + prefix.size()));
    }
    start = end + 1;
  }
  return found;
}

}  // namespace tamsel::testing
