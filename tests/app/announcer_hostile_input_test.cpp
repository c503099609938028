// tamsel_gui itself, offscreen in a fresh working directory, given what a
// careless hand or a hostile peer on the same machine gives it: a skier name
// of a million characters over the legacy relay, a settings file that cannot
// be read, and the setting that lets a crash write a core file again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>

#include "announcer_process.h"
#include "core/log_file.h"
#include "core/settings_section.h"
#include "peers/fake_obs_server.h"

namespace tamsel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

std::string console() { return read_file(ANNOUNCER_CONSOLE); }

std::string pass_line(const std::string& athlete_name, int pass_number) {
  return "KolbreckANN-pass_data: " +
         Json{{"athleteName", athlete_name}, {"passNumber", pass_number}, {"speed", 58}, {"rope", "11.25"},
              {"athleteDivision", "W3"}, {"athleteRegion", "TX"}, {"athleteEvent", "Slalom"}, {"round", 1}}
             .dump() +
         "\n";
}

// The longest line of `text`, in bytes.
std::size_t longest_line(const std::string& text) {
  std::istringstream lines(text);
  std::size_t longest = 0;
  for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
  return longest;
}

// Ends the announcer the way the window's close button does; its event loop
// answers only if no giant value holds the window thread.
void close_announcer(AnnouncerProcess& announcer) {
  announcer.send_signal(SIGTERM);
  EXPECT_EQ(announcer.exit_status_within(), 0) << console();
}

class AnnouncerHostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(eventually([] { return loopback_port_free(ANNOUNCER_RELAY_PORT); }))
        << "another program listens on 127.0.0.1:6002";
  }

  TempWorkDir dir_;
  FakeObsServer obs_{FakeObsOptions{.password = ""}};
};

// The giant name is composed, logged and shown cut; its sentence is spoken
// cut, and the next skier's sentence is spoken right after it.
TEST_F(AnnouncerHostileInput, AMillionCharacterNameOverTheRelayLeavesTheNextSentenceSpoken) {
  write_file(SETTINGS_FILE, announcer_settings("127.0.0.1", obs_.port()).dump(2));
  AnnouncerProcess announcer(std::nullopt);
  ASSERT_TRUE(announcer.spawned());
  const auto relay = connect_as_soon_as_listening(announcer);
  ASSERT_TRUE(relay) << console();
  const std::string giant_name = "Doe, " + std::string(1'000'000, 'g');
  const auto sent = Clock::now();
  ASSERT_TRUE(relay->send(pass_line(giant_name, 1)));
  ASSERT_TRUE(relay->send(pass_line("Roe, Ann", 2)));

  const std::string next_sentence = "In the next pass, here at Kolbreck Lake will be, Ann Roe in Womens 3 from Texas";
  // The worker takes the next sentence once the giant one has been spoken;
  // the line after it names the sound file it was spoken into.
  const auto next_spoken = [&] {
    const std::vector<std::string> speaking = logged_after("speak() entered on thread TTSWorker: '" + next_sentence);
    return !speaking.empty();
  };
  ASSERT_TRUE(eventually(next_spoken)) << console();
  RecordProperty("next_sentence_spoken_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
  EXPECT_THAT(logged_after("Spoken text cut after 500 characters; "), Not(IsEmpty()));
  ASSERT_TRUE(eventually([&] { return logged_after("Message: " + next_sentence).size() == 1; })) << console();
  // Every console line and log line is cut: one value costs them a bounded amount.
  EXPECT_LE(longest_line(console()), MAX_LOGGED_MESSAGE_BYTES + 256);
  EXPECT_LE(longest_line(read_file(APPLICATION_LOG_FILE)), MAX_LOGGED_MESSAGE_BYTES + 256);
  // By default a crash writes no core file, and start-up says nothing about it.
  EXPECT_THAT(console(), Not(HasSubstr("Core dumps")));
  close_announcer(announcer);
}

// A file the announcer cannot read at all: the voice stays the local one (no
// voice service is asked) and start-up says why, and that no event is kept.
TEST_F(AnnouncerHostileInput, AnUnreadableSettingsFileLeavesTheLocalVoiceAndSaysSo) {
  // UTF-16, as a Windows editor may save it: no JSON object to the reader.
  std::string utf16 = "\xff\xfe";
  for (const char c : announcer_settings("127.0.0.1", obs_.port()).dump()) utf16 += std::string{c, '\0'};
  write_file(SETTINGS_FILE, utf16);
  AnnouncerProcess announcer(std::nullopt);
  ASSERT_TRUE(announcer.spawned());
  ASSERT_TRUE(eventually([&] { return !logged_after("Monitored target is ").empty() || !announcer.running(); }))
      << console();
  const std::string shown = console();
  EXPECT_THAT(shown, HasSubstr("Settings file tamselSettings.json does not hold a JSON object: the OBS, speech, "
                               "scoring-service and pronunciation settings take their defaults\n"));
  EXPECT_THAT(shown, HasSubstr("The local voice speaks until a readable settings file names another voice\n"));
  EXPECT_THAT(shown, HasSubstr("No event is set: scores are kept in memory only and are gone after a restart\n"));
  close_announcer(announcer);
}

struct CoreDumpCase {
  const char* name;
  const char* setting;  // the "coreDumps" value, as JSON
  const char* said;     // what start-up says about it
};

class AnnouncerCoreDumps : public AnnouncerHostileInput, public ::testing::WithParamInterface<CoreDumpCase> {};

TEST_P(AnnouncerCoreDumps, ComeBackOnlyWhenTheSettingSaysTrue) {
  Json settings = announcer_settings("127.0.0.1", obs_.port());
  settings["diagnostics"] = {{"coreDumps", Json::parse(GetParam().setting)}};
  write_file(SETTINGS_FILE, settings.dump(2));
  AnnouncerProcess announcer(std::nullopt);
  ASSERT_TRUE(announcer.spawned());
  ASSERT_TRUE(eventually([&] { return !logged_after("Monitored target is ").empty() || !announcer.running(); }))
      << console();
  EXPECT_THAT(console(), HasSubstr(GetParam().said));
  close_announcer(announcer);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AnnouncerCoreDumps,
    ::testing::Values(CoreDumpCase{"On", "true",
                                   "Core dumps are on (\"coreDumps\" in \"diagnostics\"): a crash may write the OBS "
                                   "password and the speech key into a core file\n"},
                      CoreDumpCase{"NotABoolean", "\"yes\"",
                                   "Setting \"coreDumps\" 'yes' in tamselSettings.json is not true or false; using "
                                   "False\n"}),
    [](const ::testing::TestParamInfo<CoreDumpCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tamsel::testing
