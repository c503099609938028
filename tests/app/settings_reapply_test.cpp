// Re-init hands each changed section to its owner, with one log line, and
// leaves the unchanged ones alone.
#include "app/settings_reapply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/event_settings.h"
#include "core/obs_input_names.h"
#include "output/obs/obs_connection.h"
#include "output/obs/obs_writer.h"
#include "peers/fake_obs_server.h"
#include "results/start_list.h"
#include "support/case_name.h"
#include "support/temp_work_dir.h"
#include "support/event_wait.h"

namespace tamsel {
namespace {

using ::testing::ElementsAreArray;

// Each case holds the settings file at start-up, the file at Re-init, and one list of everything
// recorded. Owner calls and log lines go into the same vector, so the list also checks that an
// owner is called before its own log line.
struct ReapplyCase {
  const char* name;
  const char* at_start;
  const char* at_reinit;
  // Owners called, then the log lines; "speech" fails when its engine is "broken".
  std::vector<std::string> expected;
};

class SettingsReapplyTest : public ::testing::TestWithParam<ReapplyCase> {
 protected:
  // The directory lives for the whole test, so the settings file each case writes and reads
  // belongs to that case alone.
  testing::TempWorkDir dir_;
};

TEST_P(SettingsReapplyTest, HandsChangedSectionsToTheirOwners) {
  testing::write_file(SETTINGS_FILE, GetParam().at_start);
  std::vector<std::string> seen;
  // The settings read here are the baseline that the next Re-init compares with. The lambda is the
  // log sink, and it writes into the same vector as the owners.
  SettingsReapply reapply(ProgramSettings::read(), [&seen](const std::string& line) { seen.push_back(line); });
  // An owner gets the whole ProgramSettings and picks out its own section. dump() writes compact
  // JSON, so a port of 4460 is recorded as {"port":4460}.
  reapply.add_owner("obs", "from the next overlay update", [&seen](const ProgramSettings& settings) {
    seen.push_back("obs gets " + settings.section("obs").values.dump());
  });
  reapply.add_owner("speech", "from the next sentence", [&seen](const ProgramSettings& settings) {
    // "neural" is used when the section or key is absent. Throwing is how an owner refuses, and
    // the exception text ends up in the "not used" log line.
    const std::string engine = setting_text(settings.section("speech"), "engine", "neural");
    if (engine == "broken") throw std::runtime_error("no such engine");
    seen.push_back("speech gets " + engine);
  });
  testing::write_file(SETTINGS_FILE, GetParam().at_reinit);
  // Only sections that differ from the baseline reach their owners.
  reapply.reapply(ProgramSettings::read());
  EXPECT_THAT(seen, ElementsAreArray(GetParam().expected));
}

// NothingChanged has keys in another order and a changed "events" section that no owner was added
// for, and it expects no call and no line. SectionRemoved hands the owner an empty object.
// OwnerRefuses lists obs before speech although speech comes first in the file, so calls follow
// the order the owners were added.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReapplyTest,
    ::testing::Values(
        ReapplyCase{"NothingChanged", R"({"obs": {"port": 4456}, "events": []})",
                    R"({"events": [{"eventId": "E2"}], "obs": {"port": 4456}})", {}},
        ReapplyCase{"ObsChanged", R"({"obs": {"port": 4456}})", R"({"obs": {"port": 4460}})",
                    {"obs gets {\"port\":4460}",
                     "The \"obs\" settings of tamselSettings.json changed and are used from the next overlay update"}},
        ReapplyCase{"SectionAdded", "{}", R"({"speech": {"engine": "local"}})",
                    {"speech gets local",
                     "The \"speech\" settings of tamselSettings.json changed and are used from the next sentence"}},
        ReapplyCase{"SectionRemoved", R"({"obs": {"host": "::1"}})", "{}",
                    {"obs gets {}",
                     "The \"obs\" settings of tamselSettings.json changed and are used from the next overlay update"}},
        ReapplyCase{"OwnerRefuses", "{}", R"({"speech": {"engine": "broken"}, "obs": {"port": 1}})",
                    {"obs gets {\"port\":1}",
                     "The \"obs\" settings of tamselSettings.json changed and are used from the next overlay update",
                     "The \"speech\" settings of tamselSettings.json changed but are not used: no such engine"}}),
    testing::CaseName());

// A section an owner refused is offered again at the next Re-init.
TEST(SettingsReapplyAgain, ARefusedSectionIsOfferedAgain) {
  testing::TempWorkDir dir;
  int offers = 0;
  // An empty ProgramSettings is the baseline, so the first Re-init sees "speech" as new. The log
  // lines are discarded.
  SettingsReapply reapply(ProgramSettings{}, [](const std::string&) {});
  reapply.add_owner("speech", "now", [&offers](const ProgramSettings&) {
    if (++offers == 1) throw std::runtime_error("busy");
  });
  testing::write_file(SETTINGS_FILE, R"({"speech": {"engine": "local"}})");
  // Offer 1 throws, so the baseline for speech stays empty. Offer 2 at the second call accepts it.
  // The third call finds no change, so offers stays at 2.
  reapply.reapply(ProgramSettings::read());
  reapply.reapply(ProgramSettings::read());
  reapply.reapply(ProgramSettings::read());
  EXPECT_EQ(offers, 2);
}

// A file that cannot be used at Re-init changes nothing in use: one line says
// so, and the objects taken at start-up are what the next good file is
// compared with.
struct UnusableFile {
  const char* name;
  // The line is the one log line expected from the unusable Re-init.
  std::optional<std::string> content;  // none: the file is gone
  const char* line;
};

class SettingsReapplyUnusableFile : public ::testing::TestWithParam<UnusableFile> {
 protected:
  testing::TempWorkDir dir_;
};

TEST_P(SettingsReapplyUnusableFile, KeepsEveryObjectInUseWithOneLine) {
  testing::write_file(SETTINGS_FILE, R"({"obs": {"port": 4456}, "speech": {"engine": "neural"}})");
  std::vector<std::string> seen;
  SettingsReapply reapply(ProgramSettings::read(), [&seen](const std::string& line) { seen.push_back(line); });
  for (const char* key : {"obs", "speech", "pronunciations"}) {
    // key is captured by value: a copy of a pointer to a string literal, which stays valid after
    // the loop ends. "pronunciations" is missing from the start file, yet it still gets an owner.
    reapply.add_owner(key, "now", [&seen, key](const ProgramSettings& settings) {
      seen.push_back(std::string(key) + " gets " + settings.section(key).values.dump());
    });
  }
  if (GetParam().content) {
    testing::write_file(SETTINGS_FILE, *GetParam().content);
  } else {
    // The Gone case deletes the file, so read meets a missing file rather than bad content.
    std::filesystem::remove(SETTINGS_FILE);
  }
  // Nothing is applied, no owner is called, and seen must end up with exactly the one line.
  EXPECT_THAT(reapply.reapply(ProgramSettings::read()), ::testing::IsEmpty());
  EXPECT_THAT(seen, ElementsAreArray({std::string(GetParam().line)}));

  seen.clear();
  // This file differs from the start-up file only in speech. Seeing speech alone proves that the
  // baseline is still the start-up file and not the unusable read.
  testing::write_file(SETTINGS_FILE, R"({"obs": {"port": 4456}, "speech": {"engine": "local"}})");
  reapply.reapply(ProgramSettings::read());
  EXPECT_THAT(seen, ElementsAreArray({"speech gets {\"engine\":\"local\"}",
                                      "The \"speech\" settings of tamselSettings.json changed and are used now"}));
}

// Every line names the sections in the order their owners were added, including one the file never
// held. The Utf16 content passes its length of 22 because the bytes contain zeros, and a
// std::string built from a plain char pointer would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReapplyUnusableFile,
    ::testing::Values(
        UnusableFile{"NotJson", R"({"obs": {"port": 4460)",
                     "Settings file tamselSettings.json does not hold a JSON object: the \"obs\", \"speech\" and "
                     "\"pronunciations\" settings in use stay as they are"},
        UnusableFile{"NotAnObject", R"([{"obs": {"port": 4460}}])",
                     "Settings file tamselSettings.json does not hold a JSON object: the \"obs\", \"speech\" and "
                     "\"pronunciations\" settings in use stay as they are"},
        UnusableFile{"Utf16", std::string("\xff\xfe{\0\"\0o\0b\0s\0\"\0:\0{\0}\0}\0", 22),
                     "Settings file tamselSettings.json does not hold a JSON object: the \"obs\", \"speech\" and "
                     "\"pronunciations\" settings in use stay as they are"},
        UnusableFile{"Gone", std::nullopt,
                     "Settings file tamselSettings.json is not there: the \"obs\", \"speech\" and "
                     "\"pronunciations\" settings in use stay as they are"}),
    testing::CaseName());

// The fields stand in for the event form. typed_settings always returns the same three values, and
// showing and status updates do nothing.
class ReInitFields : public SettingsFields {
 public:
  EventSettings typed_settings() const override { return {"E2", "KolbreckANN", "Kolbreck Lake"}; }
  void show_settings(const EventSettings&) override {}
  void set_status(const std::string&) override {}
};

// Re-init with a changed OBS port: its own event text reaches the OBS just
// read, and nothing goes to the old one.
TEST(ReInitProgram, SendsItsEventTextToTheObsTheFileNamesNow) {
  testing::TempWorkDir dir;
  testing::FakeObsServer old_obs;
  testing::FakeObsServer new_obs;
  // Builds a file with one event "E2" and an obs section on the loopback host at the given port.
  // Only the port differs between the two files.
  const auto settings_with_obs = [](unsigned short port) {
    return Json{{"events", Json::array({{{"eventId", "E2"}}})}, {"obs", {{"host", "127.0.0.1"}, {"port", port}}}}
        .dump();
  };
  testing::write_file("tamselSettings.json", settings_with_obs(old_obs.port()));
  const ProgramSettings at_start = ProgramSettings::read("tamselSettings.json");
  ObsConnection connection = read_obs_connection(at_start);
  // The password is cleared here and again in the owner, so the start-up connection and the
  // changed one are built the same way.
  connection.password.clear();
  ObsWriter writer(connection);
  writer.start();
  RunningSettings running;
  StartList start_list;
  ReInitFields fields;
  EventSettingsActions events(running, start_list, fields,
                              [&writer](const std::string& event_id) {
                                writer.send_text_to_obs(TEXT_SOURCE_EVENT, event_id, 36);
                              },
                              "tamselSettings.json");
  SettingsReapply reapply(at_start, [](const std::string&) {});
  // The owner moves the running writer to the connection read from the changed file.
  reapply.add_owner("obs", "from the next overlay update", [&writer](const ProgramSettings& changed) {
    ObsConnection read = read_obs_connection(changed);
    read.password.clear();
    writer.use_connection(read);
  });

  testing::write_file("tamselSettings.json", settings_with_obs(new_obs.port()));
  // For the text to reach new_obs and never old_obs, the obs owner must have switched the writer
  // before the event callback sends.
  re_init_program(reapply, events, "tamselSettings.json");
  ASSERT_TRUE(testing::eventually([&] { return !new_obs.requests().empty(); }));
  // Waiting until the writer is idle means no late send to the old server can follow the check
  // below.
  ASSERT_TRUE(writer.wait_until_idle(std::chrono::seconds(20)));
  EXPECT_EQ(new_obs.requests()[0]["requestData"]["inputName"], TEXT_SOURCE_EVENT);
  EXPECT_EQ(new_obs.requests()[0]["requestData"]["inputSettings"]["text"], "E2");
  EXPECT_TRUE(old_obs.requests().empty());
}

}  // namespace
}  // namespace tamsel
