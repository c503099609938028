// The installed Windows announcer doing its job under Wine beside the real
// OBS Studio of tests/peers/obs/run-obs-peer.sh: Wine's programs share the
// runner's loopback, so OBS, the Node.js Socket.IO server and the relay
// clients of this test are its peers. A pass and a score through the relay,
// and a score through the scoring feed over TLS, reach OBS's inputs with
// their exact texts; the leaderboard's cache is written; and the
// announcement is heard: the installed out123 module plays it through
// Wine's PulseAudio driver into a null sink, whose monitor the test records.
//
// scripts/windows-install-test.sh runs it with the installed program:
//   TAMSEL_WINDOWS_PROGRAM  the installed tamsel_gui.exe, as a Windows path
//   TAMSEL_WINE             the Wine program; WINEPREFIX the prefix it is installed in
// Run any other way it skips.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "announcer/composer_fixture.h"
#include "app/announcer_process.h"
#include "app/relay_sample_lines.h"
#include "core/obs_input_names.h"
#include "obs_peer_address.h"
#include "output/obs/obs_client.h"
#include "peers/socketio_node_server.h"
#include "support/test_certificates.h"

namespace tamsel::testing {
namespace {

using namespace std::chrono_literals;

// The test's own sound server: a user-mode PulseAudio with one null sink in
// the test's folder, and a recording of that sink's monitor, both stopped by
// their PIDs.
class NullSinkRecording {
 public:
  explicit NullSinkRecording(const std::filesystem::path& folder)
      : socket_(folder / "pulse.sock"), recording_(folder / "heard.wav") {
    std::filesystem::create_directories(folder / "pulse-runtime");
    server_.emplace("/usr/bin/pulseaudio",
                    std::vector<EnvironmentChange>{{"XDG_RUNTIME_DIR", (folder / "pulse-runtime").string()},
                                                   {"HOME", folder.string()}},
                    "pulseaudio.txt",
                    std::vector<std::string>{"--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                             "--disallow-exit", "--disable-shm=yes", "-n",
                                             "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                                 socket_.string(),
                                             "--load=module-null-sink sink_name=tamsel_sink rate=24000 channels=1",
                                             "--load=module-always-sink"});
    ready_ = eventually([&] { return std::filesystem::exists(socket_) || !server_->running(); }) && server_->running();
    if (!ready_) return;
    recorder_.emplace("/usr/bin/parecord", std::vector<EnvironmentChange>{}, "parecord.txt",
                      std::vector<std::string>{"--server=" + server(), "--device=tamsel_sink.monitor",
                                               "--file-format=wav", "--format=s16le", "--rate=24000",
                                               "--channels=1", recording_.string()});
  }
  ~NullSinkRecording() {
    if (recorder_) recorder_->send_signal(SIGINT);
    if (recorder_) recorder_->exit_status_within();
    if (server_) server_->send_signal(SIGTERM);
  }
  bool ready() const { return ready_; }
  std::string server() const { return "unix:" + socket_.string(); }

  // The seconds between the first and the last sample that is not silence.
  double heard_seconds() {
    const std::string bytes = read_file(recording_);
    // A WAV header of 44 bytes, then 16-bit mono samples at 24 kHz; the
    // recorder writes the sizes only when it ends, so they are not read.
    if (bytes.size() <= 44) return 0;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
      const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
      if (std::abs(static_cast<int>(sample)) > 300) {
        if (!first) first = at;
        last = at;
      }
    }
    return first ? static_cast<double>(last - *first) / 2.0 / 24000.0 : 0;
  }

 private:
  std::filesystem::path socket_;
  std::filesystem::path recording_;
  std::optional<ChildProgram> server_;
  std::optional<ChildProgram> recorder_;
  bool ready_ = false;
};

std::string windows_path(const std::filesystem::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string obs_text(const ObsConnection& obs, const char* input) {
  return obs_request(obs, "GetInputSettings", {{"inputName", input}}).at("inputSettings").value("text", "");
}

// "Start Listening" pressed in the window, which Wine shows on the runner's
// X display (which has no window manager to activate it: the window is
// given the keyboard's focus instead). The message entry has the focus when the window opens; Tab
// takes it past Speak, the three settings fields, Save, Re-init and the two
// check boxes to the button.
bool press_start_listening(const std::string& display) {
  const std::string command = "DISPLAY=" + display +
                              " xdotool search --sync --limit 1 --name 'Tamsel GUI' windowfocus --sync"
                              " key --delay 200 Tab Tab Tab Tab Tab Tab Tab Tab Tab space >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

const std::string FEED_SCORE_TEXT =
    "Posted Score: Jane Doe 4.00 @ 58 / 11.25 (for a total score of: 106.0) which is 1st place";

TEST(InstalledAnnouncerUnderWine, RelayAndFeedReachObsTheCacheAndTheSpeakers) {
  const std::string program = peer_setting("TAMSEL_WINDOWS_PROGRAM");
  const std::string wine = peer_setting("TAMSEL_WINE");
  if (peer_setting("OBS_PEER_HOST").empty() || program.empty() || wine.empty()) {
    GTEST_SKIP() << "run by scripts/windows-install-test.sh through tests/peers/obs/run-obs-peer.sh";
  }
  TempWorkDir dir;
  const ObsConnection obs = peer_obs();
  for (const char* input : {TEXT_SOURCE_MID, TEXT_SOURCE_BOT, TEXT_SOURCE_BOARD}) {
    obs_request(obs, "SetInputSettings",
                {{"inputName", input}, {"inputSettings", {{"text", "left from the last run"}}}, {"overlay", true}});
  }
  NullSinkRecording sound(dir.path());
  ASSERT_TRUE(sound.ready()) << read_file("pulseaudio.txt");

  const TestCertificates certificates = make_test_certificates(dir.path(), "service");
  SocketIoNodeServer feed(source_dir() / "tests/peers", certificates.cert_file, certificates.key_file);

  Json settings = announcer_settings(obs.host, obs.port);
  // The installation's own sound modules on the default device: Wine's
  // audio driver plays into the test's sound server.
  settings["speech"]["output"] = Json::object();
  settings["scoringService"] = {
      {"host", "127.0.0.1"}, {"port", feed.port()}, {"caFile", windows_path(certificates.ca_file)}};
  write_file(SETTINGS_FILE, settings.dump(2));

  ChildProgram windows_announcer(wine,
                                 {{"QT_QPA_PLATFORM", "windows"},
                                  {"DISPLAY", peer_setting("OBS_PEER_DISPLAY")},
                                  {"PULSE_SERVER", sound.server()},
                                  {"WINEDEBUG", "-all"},
                                  {"WINEPATH", std::nullopt},
                                  {OBS_PASSWORD_VARIABLE, obs.password}},
                                 ANNOUNCER_CONSOLE, {program});
  ASSERT_TRUE(windows_announcer.spawned());
  const auto console = [] { return read_file(ANNOUNCER_CONSOLE); };
  // Start-up blanks the texts once the window is built.
  ASSERT_TRUE(eventually([&] { return obs_text(obs, TEXT_SOURCE_BOARD).empty() || !windows_announcer.running(); }))
      << console();
  ASSERT_TRUE(windows_announcer.running()) << console();

  std::unique_ptr<LegacyClient> relay = connect_as_soon_as_listening(windows_announcer);
  ASSERT_NE(relay, nullptr) << console();
  ASSERT_TRUE(relay->send(ZOE_PASS_LINE));
  EXPECT_TRUE(eventually([&] { return obs_text(obs, TEXT_SOURCE_MID) == ZOE_SKIER_TEXT; })) << obs_text(obs, TEXT_SOURCE_MID);
  ASSERT_TRUE(relay->send(ZOE_SCORE_LINE));
  EXPECT_TRUE(eventually([&] { return obs_text(obs, TEXT_SOURCE_BOARD) == ZOE_BOARD_TEXT; }))
      << obs_text(obs, TEXT_SOURCE_BOARD);
  EXPECT_EQ(obs_text(obs, TEXT_SOURCE_BOT), ZOE_SCORE_TEXT);
  // Written on Windows: CR LF.
  EXPECT_EQ(read_file(std::string(SAMPLE_EVENT_ID) + "_leaderboardCache.json"),
            std::regex_replace(ZOE_LEADERBOARD_CACHE, std::regex("\n"), "\r\n"));

  // The pass sentence takes several seconds to speak (some 30 words).
  EXPECT_TRUE(eventually([&] { return sound.heard_seconds() > 4.0; }))
      << "heard " << sound.heard_seconds() << " s; " << console();
  EXPECT_LT(sound.heard_seconds(), 60.0);

  ASSERT_TRUE(press_start_listening(peer_setting("OBS_PEER_DISPLAY"))) << "no window to press Start Listening in";
  ASSERT_TRUE(feed.wait_for("connected")) << console();
  const Json score = with_changes(jane_score("Slalom", "4.00 @ 58 / 11.25"), {{"athleteDivision", "W3"}});
  feed.command({{"cmd", "emit"}, {"event", "message"}, {"args", Json::array({action_message("scoring_score", score)})}});
  EXPECT_TRUE(eventually([&] { return obs_text(obs, TEXT_SOURCE_BOT) == FEED_SCORE_TEXT; }))
      << obs_text(obs, TEXT_SOURCE_BOT) << "; " << console();
}

}  // namespace
}  // namespace tamsel::testing
