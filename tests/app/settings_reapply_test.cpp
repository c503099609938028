// Re-init hands each changed section to its owner, with one log line, and
// leaves the unchanged ones alone.
#include "app/settings_reapply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

struct ReapplyCase {
  const char* name;
  const char* at_start;
  const char* at_reinit;
  // Owners called, then the log lines; "speech" fails when its engine is "broken".
  std::vector<std::string> expected;
};

class SettingsReapplyTest : public ::testing::TestWithParam<ReapplyCase> {
 protected:
  testing::TempWorkDir dir_;
};

TEST_P(SettingsReapplyTest, HandsChangedSectionsToTheirOwners) {
  testing::write_file(SETTINGS_FILE, GetParam().at_start);
  std::vector<std::string> seen;
  SettingsReapply reapply(ProgramSettings::read(), [&seen](const std::string& line) { seen.push_back(line); });
  reapply.add_owner("obs", "from the next overlay update", [&seen](const ProgramSettings& settings) {
    seen.push_back("obs gets " + settings.section("obs").values.dump());
  });
  reapply.add_owner("speech", "from the next sentence", [&seen](const ProgramSettings& settings) {
    const std::string engine = setting_text(settings.section("speech"), "engine", "neural");
    if (engine == "broken") throw std::runtime_error("no such engine");
    seen.push_back("speech gets " + engine);
  });
  testing::write_file(SETTINGS_FILE, GetParam().at_reinit);
  reapply.reapply(ProgramSettings::read());
  EXPECT_THAT(seen, ElementsAreArray(GetParam().expected));
}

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
  SettingsReapply reapply(ProgramSettings{}, [](const std::string&) {});
  reapply.add_owner("speech", "now", [&offers](const ProgramSettings&) {
    if (++offers == 1) throw std::runtime_error("busy");
  });
  testing::write_file(SETTINGS_FILE, R"({"speech": {"engine": "local"}})");
  reapply.reapply(ProgramSettings::read());
  reapply.reapply(ProgramSettings::read());
  reapply.reapply(ProgramSettings::read());
  EXPECT_EQ(offers, 2);
}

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
  const auto settings_with_obs = [](unsigned short port) {
    return Json{{"events", Json::array({{{"eventId", "E2"}}})}, {"obs", {{"host", "127.0.0.1"}, {"port", port}}}}
        .dump();
  };
  testing::write_file("tamselSettings.json", settings_with_obs(old_obs.port()));
  const ProgramSettings at_start = ProgramSettings::read("tamselSettings.json");
  ObsConnection connection = read_obs_connection(at_start);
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
  reapply.add_owner("obs", "from the next overlay update", [&writer](const ProgramSettings& changed) {
    ObsConnection read = read_obs_connection(changed);
    read.password.clear();
    writer.use_connection(read);
  });

  testing::write_file("tamselSettings.json", settings_with_obs(new_obs.port()));
  re_init_program(reapply, events, "tamselSettings.json");
  ASSERT_TRUE(testing::eventually([&] { return !new_obs.requests().empty(); }));
  ASSERT_TRUE(writer.wait_until_idle(std::chrono::seconds(20)));
  EXPECT_EQ(new_obs.requests()[0]["requestData"]["inputName"], TEXT_SOURCE_EVENT);
  EXPECT_EQ(new_obs.requests()[0]["requestData"]["inputSettings"]["text"], "E2");
  EXPECT_TRUE(old_obs.requests().empty());
}

}  // namespace
}  // namespace tamsel
