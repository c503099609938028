// The announcer as an operator runs it, end to end: tamsel_gui started in an
// empty working folder beside a fake OBS, a pass and a score sent to the
// relay on 127.0.0.1:6002, and then everything the program leaves where an
// operator looks: the texts in OBS, the leaderboard's cache file, both log
// files with the platform's line ends (the application log in the system's
// default encoding, the ANSI code page on Windows; the relay log in UTF-8)
// and the local voice's sound file.
// TAMSEL_GUI_UNDER_TEST names another copy of the program to run this
// against (an installed one); the build's own is the default.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "announcer_process.h"
#include "relay_sample_lines.h"
#include "core/obs_input_names.h"
#include "core/platform_encoding.h"
#include "core/relay_logger.h"
#include "intake/relay_harness.h"
#include "peers/fake_obs_server.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr unsigned short RELAY_PORT = 6002;
constexpr const char* OBS_PASSWORD = "lakesidex";

const std::string SCORE_SENTENCE =
    "Message: The prior pass Slalom score, here at Kolbreck Lake, for  Zo\xc3\xab Lef\xc3\xa8vre, on their 2nd "
    "pass, was 3.00 (for a total score of: 105.0)  buoys,  which is 1st place";

std::string program_under_test() {
  const char* other = std::getenv("TAMSEL_GUI_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : TAMSEL_GUI_PATH;
}

std::vector<std::string> obs_texts(const FakeObsServer& obs) {
  std::vector<std::string> texts;
  for (const Json& request : obs.requests()) {
    const Json& settings = request.value("requestData", Json()).value("inputSettings", Json());
    if (settings.contains("text")) texts.push_back(settings["text"].get<std::string>());
  }
  return texts;
}

// The line end that ends every line of `bytes`, or "mixed".
std::string line_ends_of(const std::string& bytes) {
  std::string seen;
  for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
    const std::string end = at > 0 && bytes[at - 1] == '\r' ? "\r\n" : "\n";
    if (!seen.empty() && seen != end) return "mixed";
    seen = end;
  }
  return seen;
}

std::string in_default_encoding(const std::string& utf8) {
  std::string encoded;
  std::string error;
  EXPECT_TRUE(to_default_encoding(utf8, encoded, error)) << error;
  return encoded;
}

TEST(ProgramSmoke, APassAndAScoreReachObsTheCacheTheLogsAndTheVoice) {
  TempWorkDir dir;
  ASSERT_TRUE(eventually([] {
    try {
      LegacyClient probe(RELAY_PORT);
      return false;
    } catch (const boost::system::system_error&) {
      return true;
    }
  })) << "another program listens on 127.0.0.1:6002";
  FakeObsOptions options;
  options.password = OBS_PASSWORD;
  FakeObsServer obs(options);
  write_file(SETTINGS_FILE, announcer_settings("127.0.0.1", obs.port()).dump(2));

  AnnouncerProcess announcer(OBS_PASSWORD, program_under_test());
  ASSERT_TRUE(announcer.spawned()) << program_under_test();
  const auto console = [] { return read_file(ANNOUNCER_CONSOLE); };
  // The window is up once start-up has blanked the four texts after building it.
  ASSERT_TRUE(eventually([&] { return obs_texts(obs).size() >= 5 || !announcer.running(); })) << console();
  ASSERT_TRUE(announcer.running()) << console();
  std::unique_ptr<LegacyClient> relay;
  ASSERT_TRUE(eventually([&] {
    try {
      relay = std::make_unique<LegacyClient>(RELAY_PORT);
      return true;
    } catch (const boost::system::system_error&) {
      return false;
    }
  })) << console();
  ASSERT_TRUE(relay->send(ZOE_PASS_LINE));
  ASSERT_TRUE(eventually([&] { return !obs_texts(obs).empty() && obs_texts(obs).back() == ZOE_SKIER_TEXT; }))
      << console();
  ASSERT_TRUE(relay->send(ZOE_SCORE_LINE));
  ASSERT_TRUE(eventually([&] {
    const auto texts = obs_texts(obs);
    return std::find(texts.begin(), texts.end(), ZOE_BOARD_TEXT) != texts.end();
  })) << console();
  EXPECT_THAT(obs_texts(obs), Contains(ZOE_SCORE_TEXT));

  EXPECT_EQ(read_file(std::string(SAMPLE_EVENT_ID) + "_leaderboardCache.json"),
            with_platform_line_ends(ZOE_LEADERBOARD_CACHE));
  ASSERT_TRUE(eventually([] {
    std::error_code missing;
    return std::filesystem::file_size(ANNOUNCEMENT_SOUND, missing) > 44 && !missing;
  })) << "the local voice wrote no sound; " << console();

  const std::string name = "Lef\xc3\xa8vre, Zo\xc3\xab";
  for (const char* log : {APPLICATION_LOG_FILE, RELAY_LOG_FILE}) {
    EXPECT_EQ(line_ends_of(read_file(log)), std::string(platform_line_end())) << log;
  }
  EXPECT_THAT(read_file(APPLICATION_LOG_FILE), HasSubstr(in_default_encoding(name)));
  EXPECT_THAT(read_file(RELAY_LOG_FILE), HasSubstr(name));
  EXPECT_THAT(read_file(APPLICATION_LOG_FILE), HasSubstr(in_default_encoding(SCORE_SENTENCE)));
}

}  // namespace
}  // namespace tamsel::testing
