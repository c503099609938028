// tamsel_gui itself, started offscreen in a fresh working directory: the OBS
// texts of start-up in their order, legacy lines on the relay announced (the
// first one sent the moment the relay listens, while the program is still
// starting), the process ending at once when its window is closed, and, with
// neither settings file nor OBS, the window opening all the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include "announcer_process.h"
#include "core/obs_input_names.h"
#include "core/settings_section.h"
#include "intake/relay_harness.h"
#include "peers/fake_obs_server.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* OBS_PASSWORD = "lakesidex";

struct LegacyLine {
  std::string line;
  std::string skier_overlay;
  std::string sentence;
};

const LegacyLine EARLY_LINE{
    "KolbreckANN-pass_data: {\"athleteName\": \"Roe, Ann\", \"passNumber\": 1, \"speed\": \"55\", \"rope\": \"13.00\", "
    "\"athleteDivision\": \"M3\", \"athleteRegion\": \"NH\", \"athleteEvent\": \"Slalom\", \"round\": 1}\n",
    "Announced Skier: Ann Roe at 34.2mph 32Off",
    "In the next pass, here at Kolbreck Lake will be, Ann Roe in Mens 3 from New Hampshire, on their 1st pass, "
    "The speed is 34.2mph or 55, The rope is at 32Off or 13.00 meters,"};
const LegacyLine LATER_LINE{
    "KolbreckANN-pass_data: {\"athleteName\": \"Doe, Jane\", \"passNumber\": 2, \"speed\": 58, \"rope\": \"11.25\", "
    "\"athleteDivision\": \"W3\", \"athleteRegion\": \"TX\", \"athleteEvent\": \"Slalom\", \"round\": 1}\n",
    "Announced Skier: Jane Doe at 36mph 38Off",
    "In the next pass, here at Kolbreck Lake will be, Jane Doe in Womens 3 from Texas, on their 2nd pass, The speed "
    "is 36mph or 58, The rope is at 38Off or 11.25 meters,"};

Json text_update(const char* input, const std::string& text, int size) {
  return {{"inputName", input},
          {"inputSettings", {{"text", text}, {"font", {{"face", "Arial"}, {"size", size}}}}},
          {"overlay", false}};
}

std::vector<Json> request_data(const FakeObsServer& obs) {
  std::vector<Json> data;
  for (const Json& request : obs.requests()) data.push_back(request.value("requestData", Json()));
  return data;
}

bool loopback_port_answers(unsigned short port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, error);
  return !error;
}

std::string console() { return read_file(ANNOUNCER_CONSOLE); }

class StartupWithObs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(eventually([] { return loopback_port_free(ANNOUNCER_RELAY_PORT); }))
        << "another program listens on 127.0.0.1:6002";
    write_file(SETTINGS_FILE, announcer_settings("127.0.0.1", obs_.port()).dump(2));
  }

  static FakeObsOptions slow_obs() {
    FakeObsOptions options;
    options.password = OBS_PASSWORD;
    // Each update takes a while, so the first relay line comes while start-up's are still going out.
    options.response_delay = 300ms;
    return options;
  }

  TempWorkDir dir_;
  FakeObsServer obs_{slow_obs()};
};

TEST_F(StartupWithObs, BlanksTheTextsInOrderAnnouncesEveryLegacyLineAndEndsWhenClosed) {
  AnnouncerProcess announcer(OBS_PASSWORD);
  ASSERT_TRUE(announcer.spawned());
  const auto relay = connect_as_soon_as_listening(announcer);
  ASSERT_TRUE(relay) << console();
  ASSERT_TRUE(relay->send(EARLY_LINE.line));
  const std::size_t obs_requests_before_early_line = obs_.requests().size();
  ASSERT_TRUE(eventually([] { return logged_after("Message: ").size() == 1; })) << console();
  const Json early_skier = text_update(TEXT_SOURCE_MID, EARLY_LINE.skier_overlay, 48);
  ASSERT_TRUE(eventually([&] { return !obs_.requests().empty() && request_data(obs_).back() == early_skier; }))
      << console();
  // The same connection, still open after start-up.
  ASSERT_TRUE(relay->send(LATER_LINE.line));
  const Json later_skier = text_update(TEXT_SOURCE_MID, LATER_LINE.skier_overlay, 48);
  ASSERT_TRUE(eventually([&] { return request_data(obs_).back() == later_skier; })) << console();
  ASSERT_TRUE(eventually([] { return logged_after("Message: ").size() == 2; })) << console();

  EXPECT_LT(obs_requests_before_early_line, 5u) << "the first line came only after start-up";
  // Start-up's blank of "MessageMid" gives way to the first skier when that
  // comes while the blank still waits for the slow OBS.
  const Json event_id = text_update(TEXT_SOURCE_EVENT, SAMPLE_EVENT_ID, 36);
  const Json blank_mid = text_update(TEXT_SOURCE_MID, "", 48);
  const Json blank_top = text_update(TEXT_SOURCE_BOT, "", 48);
  const Json blank_board = text_update(TEXT_SOURCE_BOARD, "", 48);
  const Json blank_order = text_update(TEXT_SOURCE_ORDER, "", 48);
  EXPECT_THAT(request_data(obs_),
              ::testing::AnyOf(ElementsAre(event_id, blank_mid, blank_top, blank_board, blank_order, early_skier,
                                           later_skier),
                               ElementsAre(event_id, blank_top, blank_board, blank_order, early_skier, later_skier)));
  EXPECT_THAT(logged_after("Message: "), ElementsAre(EARLY_LINE.sentence, LATER_LINE.sentence));
  EXPECT_THAT(logged_after("Monitored target is "), ElementsAre("KolbreckANN, lake is Kolbreck Lake"));
  EXPECT_THAT(logged_after("OBS text failed "), IsEmpty());
  // The local voice spoke into its file, past the WAV header; no voice service was asked.
  EXPECT_TRUE(eventually([] {
    std::error_code missing;
    return std::filesystem::file_size(ANNOUNCEMENT_SOUND, missing) > 44 && !missing;
  })) << console();

  announcer.send_signal(SIGTERM);
  EXPECT_EQ(announcer.exit_status_within(), 0) << console();
}

// OBS takes connections and never answers until the test lets it.
class StartupWithHungObs : public StartupWithObs {
 protected:
  void SetUp() override {
    obs_.set_hang(ObsHang::before_upgrade);
    StartupWithObs::SetUp();
  }
};

TEST_F(StartupWithHungObs, AnnouncesWithoutWaitingAndShowsTheNewestTextsWhenObsAnswersAgain) {
  AnnouncerProcess announcer(OBS_PASSWORD);
  ASSERT_TRUE(announcer.spawned());
  const auto relay = connect_as_soon_as_listening(announcer);
  ASSERT_TRUE(relay) << console();
  ASSERT_TRUE(relay->send(EARLY_LINE.line));
  ASSERT_TRUE(eventually([] { return logged_after("Message: ").size() == 1; })) << console();
  // The line waited at the start-up gate, which opens after the five updates
  // of start-up were handed on: none of them waited out its try at OBS.
  EXPECT_LT(obs_.subprotocols().size(), 5u) << "start-up waited for OBS";
  EXPECT_THAT(obs_.requests(), IsEmpty());
  // OBS answers again only once the writer has met the hung OBS: released
  // earlier, its first try could find OBS answering and never call it unreachable.
  ASSERT_TRUE(eventually([] { return !logged_after("OBS unreachable: ").empty(); })) << console();

  obs_.set_hang(ObsHang::none);
  ASSERT_TRUE(eventually([] { return !logged_after("OBS back").empty(); })) << console();
  ASSERT_TRUE(eventually([&] { return obs_.requests().size() == 5; })) << console();
  // The blank of "MessageMid" gave way to the announced skier.
  EXPECT_THAT(request_data(obs_),
              ElementsAre(text_update(TEXT_SOURCE_EVENT, SAMPLE_EVENT_ID, 36), text_update(TEXT_SOURCE_BOT, "", 48),
                          text_update(TEXT_SOURCE_BOARD, "", 48), text_update(TEXT_SOURCE_ORDER, "", 48),
                          text_update(TEXT_SOURCE_MID, EARLY_LINE.skier_overlay, 48)));
  EXPECT_EQ(logged_after("OBS unreachable: ").size(), 1u);
  EXPECT_EQ(logged_after("OBS back").size(), 1u);
  EXPECT_THAT(logged_after("OBS text failed "), IsEmpty());

  announcer.send_signal(SIGTERM);
  EXPECT_EQ(announcer.exit_status_within(), 0) << console();
}

// Without a settings file the voice is the local one; nothing is spoken here.
class StartupWithoutSettingsOrObs : public ::testing::TestWithParam<int> {
 protected:
  TempWorkDir dir_;
};

TEST_P(StartupWithoutSettingsOrObs, OpensTheWindowAfterOneLineForTheMissingObsAndEndsWhenClosed) {
  if (loopback_port_answers(OBS_PORT)) GTEST_SKIP() << "something listens on OBS's default port 4455 here";
  AnnouncerProcess announcer(std::nullopt);
  ASSERT_TRUE(announcer.spawned());
  ASSERT_TRUE(eventually([&] { return !logged_after("OBS unreachable: ").empty() || !announcer.running(); }))
      << console();
  // One line for the five updates of start-up, which wait for OBS to come.
  EXPECT_THAT(logged_after("OBS unreachable: "), ElementsAre(HasSubstr("localhost:4455")));
  EXPECT_THAT(logged_after("OBS text failed "), IsEmpty());
  EXPECT_THAT(logged_after("Monitored target is "), ElementsAre(", lake is "));
  EXPECT_FALSE(std::filesystem::exists(SETTINGS_FILE));
  // The window's event loop answers the signal.
  EXPECT_TRUE(announcer.running()) << console();
  announcer.send_signal(GetParam());
  EXPECT_EQ(announcer.exit_status_within(), 0) << console();
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, StartupWithoutSettingsOrObs, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return std::string(row.param == SIGINT ? "Interrupt" : "Terminate");
                         });

}  // namespace
}  // namespace tamsel::testing
