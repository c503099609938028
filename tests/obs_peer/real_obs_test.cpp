// Against the real OBS Studio that tests/peers/obs/run-obs-peer.sh runs beside this
// program: its address and password come in OBS_PEER_HOST, OBS_PEER_PORT and
// OBS_PEER_PASSWORD.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "output/obs/obs_client.h"
#include "output/obs/obs_fixture.h"
#include "output/obs/obs_update.h"

namespace tamsel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Unset variables read as "", so SetUp can test the first character for '\0'.
const char* peer_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

class RealObs : public ObsCallTest {
 protected:
  void SetUp() override {
    if (*peer_variable("OBS_PEER_HOST") == '\0') {
      GTEST_SKIP() << "no OBS peer: run this program through tests/peers/obs/run-obs-peer.sh run -- <program>";
    }
  }

  // The default argument reads OBS_PEER_PASSWORD on each call; a given password replaces it, as
  // the refusal rows do with "wrongpass" and "".
  static ObsConnection peer(std::string password = peer_variable("OBS_PEER_PASSWORD")) {
    ObsConnection connection;
    connection.host = peer_variable("OBS_PEER_HOST");
    // atoi gives 0 for an unset or non-numeric port.
    connection.port = static_cast<unsigned short>(std::atoi(peer_variable("OBS_PEER_PORT")));
    connection.password = std::move(password);
    return connection;
  }

  static Json input_settings(const std::string& input) {
    return obs_request(peer(), "GetInputSettings", {{"inputName", input}}).at("inputSettings");
  }
};

struct TextCase {
  const char* name;
  const char* input;
  const char* text;
  int font_size;
};

class RealObsText : public RealObs, public ::testing::WithParamInterface<TextCase> {};

TEST_P(RealObsText, ReadsBackTheTextAndTheFont) {
  const TextCase& c = GetParam();
  // run captures what the call writes to the console and to the log.
  const CallOutput output = run([&] { send_text_to_obs(peer(), c.input, c.text, c.font_size); });
  // The console line is "OBS <input>: <text>", e.g. "OBS MessageMid: Announced Skier: Jane Doe at
  // 34 mph".
  EXPECT_EQ(output.console, "OBS " + std::string(c.input) + ": " + c.text + "\n");
  EXPECT_EQ(output.log, "");
  const Json settings = input_settings(c.input);
  // OBS leaves out settings at their defaults, and an empty text is the default.
  EXPECT_EQ(settings.value("text", ""), c.text);
  EXPECT_EQ(settings.at("font"), Json({{"face", "Arial"}, {"size", c.font_size}}));
}

// The rows cover plain text, line breaks with non-ASCII letters, and an empty text that OBS stores
// as its default.
INSTANTIATE_TEST_SUITE_P(Texts, RealObsText,
                         ::testing::Values(TextCase{"Skier", TEXT_SOURCE_MID, "Announced Skier: Jane Doe at 34 mph", 48},
                                           TextCase{"BoardWithLineBreaks", TEXT_SOURCE_BOARD,
                                                    "Open Women\n1 Zoë Núñez 3.00 @ 58 / 11.25\n2 Kai", 36},
                                           TextCase{"Blank", TEXT_SOURCE_ORDER, "", 48}),
                         RowName());

TEST_F(RealObs, TextUpdateResetsEverySettingSetByHand) {
  obs_request(peer(), "SetInputSettings",
              {{"inputName", TEXT_SOURCE_BOT}, {"inputSettings", {{"color1", 4278190335LL}}}, {"overlay", true}});
  // Asserting the hand-set colour first shows that its later absence comes from the text update.
  ASSERT_TRUE(input_settings(TEXT_SOURCE_BOT).contains("color1"));
  run([] { send_text_to_obs(peer(), TEXT_SOURCE_BOT, "Score 2.5", 36); });
  EXPECT_FALSE(input_settings(TEXT_SOURCE_BOT).contains("color1"));
}

TEST_F(RealObs, ResizeKeepsThePanelsColour) {
  struct PanelSize {
    int rows;
    int height;
  };
  // 3 rows give height 90 and 0 rows give 30; the width stays 150.
  for (const PanelSize size : {PanelSize{3, 90}, PanelSize{0, 30}}) {
    const CallOutput output = run([&] { resize_leaderboard_background(peer(), TEXT_SOURCE_BOARD_COLOR, size.rows); });
    EXPECT_EQ(output.console, "OBS MessageBoardColor: 150 x " + std::to_string(size.height) + "\n");
    // The whole settings object is compared, so the colour must be unchanged and no other setting
    // may appear.
    EXPECT_EQ(input_settings(TEXT_SOURCE_BOARD_COLOR),
              Json({{"color", 4281558681LL}, {"height", size.height}, {"width", 150}}));
  }
}

struct RefusalCase {
  const char* name;
  const char* input;
  const char* password;  // nullptr: the peer's
  const char* log_line;
};

class RealObsRefusal : public RealObs, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RealObsRefusal, IsOneLogLineAndNoSecret) {
  const RefusalCase& c = GetParam();
  // A null password takes the peer's; "" gives an empty one, as the NoPassword row needs.
  const ObsConnection connection = c.password ? peer(c.password) : peer();
  const CallOutput output = run([&] { send_text_to_obs(connection, c.input, "Jane Doe", 48); });
  // Both outputs must hold exactly the one refusal line once timestamps are removed.
  EXPECT_EQ(without_timestamps(output.log), std::string(c.log_line) + "\n");
  EXPECT_EQ(without_timestamps(output.console), std::string(c.log_line) + "\n");
  // Both the password used and the peer's are checked; empty ones are skipped, since an empty
  // string is part of any text.
  for (const std::string& secret : {connection.password, std::string(peer_variable("OBS_PEER_PASSWORD"))}) {
    if (secret.empty()) continue;
    EXPECT_THAT(output.console + output.log, Not(HasSubstr(secret)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RealObsRefusal,
    ::testing::Values(RefusalCase{"UnknownInput", "NoSuchInput", nullptr,
                                  "OBS text failed NoSuchInput: SetInputSettings failed with code 600: No source was "
                                  "found by the name of `NoSuchInput`."},
                      RefusalCase{"WrongPassword", TEXT_SOURCE_MID, "wrongpass",
                                  "OBS text failed MessageMid: OBS closed the connection during Identify with code "
                                  "4009: Authentication failed."},
                      RefusalCase{"NoPassword", TEXT_SOURCE_MID, "",
                                  "OBS text failed MessageMid: OBS asks for a password, but TAMSEL_OBS_PASSWORD is "
                                  "not set"}),
    RowName());

// The program's own way in: host and port from the settings file ("localhost"
// by default), the password from TAMSEL_OBS_PASSWORD.
TEST_F(RealObs, ProgramSettingsReachObsAtLocalhost) {
  // The settings file names only the port, so the host must come from the program's default.
  testing::write_file(SETTINGS_FILE, std::string(R"({"obs": {"port": )") + peer_variable("OBS_PEER_PORT") + "}}");
  ::setenv(OBS_PASSWORD_VARIABLE, peer_variable("OBS_PEER_PASSWORD"), 1);
  const ObsConnection connection = read_obs_connection(ProgramSettings::read());
  const CallOutput output = run([&] { send_text_to_obs(connection, TEXT_SOURCE_EVENT, "E2024-07", 36); });
  ::unsetenv(OBS_PASSWORD_VARIABLE);
  // The host falls back to "localhost" when the settings file names none.
  EXPECT_EQ(connection.host, "localhost");
  EXPECT_EQ(output.console, "OBS MessageEvent: E2024-07\n");
  EXPECT_EQ(input_settings(TEXT_SOURCE_EVENT).value("text", ""), "E2024-07");
}

}  // namespace
}  // namespace tamsel
