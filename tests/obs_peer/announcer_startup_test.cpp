// tamsel_gui started beside the real OBS Studio of tests/peers/obs/run-obs-peer.sh
// (OBS_PEER_HOST, OBS_PEER_PORT, OBS_PEER_PASSWORD): after start-up OBS holds
// the event ID in "MessageEvent" and empty texts in the four others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "app/announcer_process.h"
#include "core/obs_input_names.h"
#include "core/settings_section.h"
#include "obs_peer_address.h"
#include "output/obs/obs_client.h"

namespace tamsel::testing {
namespace {

using namespace std::chrono_literals;

struct StartupText {
  const char* input;
  std::string text;
  int font_size;
};

const std::vector<StartupText> STARTUP_TEXTS = {{TEXT_SOURCE_EVENT, SAMPLE_EVENT_ID, 36},
                                                {TEXT_SOURCE_MID, "", 48},
                                                {TEXT_SOURCE_BOT, "", 48},
                                                {TEXT_SOURCE_BOARD, "", 48},
                                                {TEXT_SOURCE_ORDER, "", 48}};

TEST(AnnouncerStartupOnRealObs, LeavesTheEventIdAndFourBlankTexts) {
  if (peer_setting("OBS_PEER_HOST").empty()) {
    GTEST_SKIP() << "no OBS peer: run this program through tests/peers/obs/run-obs-peer.sh run -- <program>";
  }
  TempWorkDir dir;
  const ObsConnection obs = peer_obs();
  // Texts left from an earlier run, which start-up replaces.
  for (const StartupText& expected : STARTUP_TEXTS) {
    obs_request(obs, "SetInputSettings",
                {{"inputName", expected.input}, {"inputSettings", {{"text", "left from the last run"}}},
                 {"overlay", true}});
  }
  write_file(SETTINGS_FILE, announcer_settings(obs.host, obs.port).dump(2));
  AnnouncerProcess announcer(obs.password);
  ASSERT_TRUE(announcer.spawned());
  const std::string last_blank = std::string("OBS ") + TEXT_SOURCE_ORDER + ": \n";
  ASSERT_TRUE(eventually([&] {
    return read_file(ANNOUNCER_CONSOLE).find(last_blank) != std::string::npos || !announcer.running();
  })) << read_file(ANNOUNCER_CONSOLE);

  for (const StartupText& expected : STARTUP_TEXTS) {
    const Json settings = obs_request(obs, "GetInputSettings", {{"inputName", expected.input}}).at("inputSettings");
    // OBS leaves out settings at their defaults, and an empty text is the default.
    EXPECT_EQ(settings.value("text", ""), expected.text) << expected.input;
    EXPECT_EQ(settings.value("font", Json()), Json({{"face", "Arial"}, {"size", expected.font_size}}))
        << expected.input;
  }
  EXPECT_THAT(logged_after("OBS text failed "), ::testing::IsEmpty());
  announcer.send_signal(SIGTERM);
  EXPECT_EQ(announcer.exit_status_within(), 0) << read_file(ANNOUNCER_CONSOLE);
}

}  // namespace
}  // namespace tamsel::testing
