/*
 * Tests EventSettingsActions, which saves the typed event id, output prefix and lake into the
 * first entry of the settings file's events list and re-initialises from that file, switching the
 * start list and OBS. FakeFields stands in for the window: it hands out the typed settings and
 * records what is shown and each status line. The tests cover adding an entry to a file without
 * events, keeping other keys, and reporting a missing or malformed file while leaving it as it was
 * and still putting the typed values in use. They also cover re-init taking the first entry not
 * marked Closed, re-init without a file emptying everything, and first_entry_settings on its own.
 */
#include "app/event_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "results/start_list.h"
#include "support/temp_work_dir.h"
#include "support/test_context.h"

namespace tamsel {
namespace {

using ::testing::StartsWith;
using testing::read_file;
using testing::with_platform_line_ends;
using testing::write_file;

class FakeFields : public SettingsFields {
 public:
  EventSettings typed_settings() const override { return typed; }
  void show_settings(const EventSettings& settings) override { shown = settings; }
  void set_status(const std::string& text) override { statuses.push_back(text); }

  EventSettings typed;
  // Starts as "unset" so a test can tell that show_settings ran even when it was given empty
  // settings.
  EventSettings shown{"unset", "unset", "unset"};
  std::vector<std::string> statuses;
};

class SettingsActions : public ::testing::Test {
 protected:
  SettingsActions() {
    fields_.typed = {"E9", "KolbreckANN", "Lake Caf\xc3\xa9"};
  }

  // A fresh EventSettingsActions for each call, sharing the fixture's running settings, start list
  // and fields. The OBS callback records each event id it is sent.
  EventSettingsActions actions() {
    return EventSettingsActions(running_, start_list_, fields_,
                                [this](const std::string& event_id) { obs_event_ids_.push_back(event_id); },
                                "tamselSettings.json");
  }

  // Standard output is captured so that a test can inspect or silence what an action prints.
  std::string captured(const std::function<void()>& action) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
  }

  // Declared first, so the temporary folder exists before the other members; the relative settings
  // file name resolves inside it.
  testing::TempWorkDir dir_;
  testing::TestContext context_;
  RunningSettings running_;
  StartList start_list_{context_};
  FakeFields fields_;
  std::vector<std::string> obs_event_ids_;
};

TEST_F(SettingsActions, SaveIntoAFileWithoutEventsAddsOneEntryWithTheThreeKeys) {
  write_file("tamselSettings.json", R"({"obs": {"port": 4455}})");
  actions().save_event_config();
  EXPECT_EQ(fields_.statuses, std::vector<std::string>{"Settings saved"});
  // The new events key is added after the existing obs key, with four-space indentation.
  EXPECT_EQ(read_file("tamselSettings.json"),
            with_platform_line_ends("{\n    \"obs\": {\n        \"port\": 4455\n    },\n    \"events\": [\n        {\n"
            "            \"eventId\": \"E9\",\n            \"outputPrefix\": \"KolbreckANN\",\n"
            "            \"lakeTarget\": \"Lake Caf\\u00e9\"\n        }\n    ]\n}"));
}

TEST_F(SettingsActions, SaveWritesTheFirstEntryWhateverItsStatusAndKeepsEverythingElse) {
  write_file("tamselSettings.json",
             R"({"events": [{"status": "Closed", "eventId": "E0", "extra": [], "lakeTarget": "Old"}, {"eventId": "E1"}]})");
  actions().save_event_config();
  const Json saved = Json::parse(read_file("tamselSettings.json"));
  // Keys keep their order, outputPrefix is appended at the end, and the Closed status does not
  // stop the write.
  EXPECT_EQ(saved["events"][0].dump(),
            R"({"status":"Closed","eventId":"E9","extra":[],"lakeTarget":"Lake Café","outputPrefix":"KolbreckANN"})");
  EXPECT_EQ(saved["events"][1].dump(), R"({"eventId":"E1"})");
}

TEST_F(SettingsActions, SaveWithoutAFileCreatesNoneButTheTypedLakeIsInUse) {
  actions().save_event_config();
  ASSERT_EQ(fields_.statuses.size(), 1U);
  EXPECT_THAT(fields_.statuses[0], StartsWith("Save error: "));
  // A failed save creates no file, yet the typed lake is still put in use.
  EXPECT_FALSE(std::filesystem::exists("tamselSettings.json"));
  EXPECT_EQ(running_.lake_target(), "Lake Caf\xc3\xa9");
}

struct BadFile {
  const char* content;
};

class SaveIntoABadFile : public SettingsActions, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SaveIntoABadFile, ReportsAndLeavesTheFileAsItWas) {
  write_file("tamselSettings.json", GetParam().content);
  actions().save_event_config();
  ASSERT_EQ(fields_.statuses.size(), 1U);
  EXPECT_THAT(fields_.statuses[0], StartsWith("Save error: "));
  EXPECT_EQ(read_file("tamselSettings.json"), GetParam().content);
  // Even when saving fails, the running settings take the typed values.
  EXPECT_EQ(running_.settings(), fields_.typed);
}

INSTANTIATE_TEST_SUITE_P(Contents, SaveIntoABadFile, ::testing::Values(
    BadFile{"{\"events\": ["}, BadFile{"[1, 2]"}, BadFile{R"({"events": "E1"})"}, BadFile{R"({"events": ["E1"]})"},
    // A file that is not UTF-8 is read as Windows-1252, so a broken one is broken JSON.
    BadFile{"\xff\xfe{\x01\"events\": []}"}));

TEST_F(SettingsActions, ReInitPutsTheFirstActiveEntryBackAndSwitchesStartListAndObs) {
  write_file("tamselSettings.json",
             R"({"events": [{"eventId": "E0", "status": "Closed"},
                            {"eventId": "E1", "outputPrefix": "NorthANN", "lakeTarget": "North Lake"}]})");
  // Re-init saves first, which writes the typed values into the Closed entry, and then loads the
  // settings back.
  captured([this] { actions().re_init_event(); });
  // Save wrote the typed values into the inactive first entry; the active one wins again.
  const EventSettings expected{"E1", "NorthANN", "North Lake"};
  EXPECT_EQ(fields_.shown, expected);
  EXPECT_EQ(running_.settings(), expected);
  // Only the entry not marked Closed is kept in the map.
  EXPECT_EQ(running_.event_config_map().size(), 1U);
  EXPECT_EQ(start_list_.event_id(), "E1");
  EXPECT_EQ(obs_event_ids_, std::vector<std::string>{"E1"});
  // Re-init reports the save and then its own success.
  EXPECT_EQ(fields_.statuses, (std::vector<std::string>{"Settings saved", "Settings saved and re-initialized"}));
}

TEST_F(SettingsActions, ReInitWithoutAFileEmptiesEverythingAndStillReportsSuccess) {
  // A prior id shows that re-init replaces it with an empty one.
  start_list_.set_event_id("E5");
  const std::string console = captured([this] { actions().re_init_event(); });
  EXPECT_EQ(fields_.shown, EventSettings{});
  EXPECT_EQ(running_.settings(), EventSettings{});
  EXPECT_EQ(start_list_.event_id(), "");
  // OBS is still switched, to an empty event id.
  EXPECT_EQ(obs_event_ids_, std::vector<std::string>{""});
  ASSERT_EQ(fields_.statuses.size(), 2U);
  EXPECT_THAT(fields_.statuses[0], StartsWith("Save error: "));
  EXPECT_EQ(fields_.statuses[1], "Settings saved and re-initialized");
  EXPECT_THAT(console, ::testing::HasSubstr("Error: file not found: tamselSettings.json"));
}

TEST(FirstEntrySettings, TakesTheFirstEntryOrNothing) {
  // An empty map gives default settings.
  EXPECT_EQ(first_entry_settings({}), EventSettings{});
  EventConfigMap map;
  map.emplace_back(EventKey{"E1", ""}, Json::parse(R"({"eventId": "E1", "lakeTarget": "A"})"));
  map.emplace_back(EventKey{"E2", ""}, Json::parse(R"({"eventId": "E2", "outputPrefix": "B"})"));
  // Only the first entry counts; its missing outputPrefix comes back empty.
  EXPECT_EQ(first_entry_settings(map), (EventSettings{"E1", "", "A"}));
}

}  // namespace
}  // namespace tamsel
