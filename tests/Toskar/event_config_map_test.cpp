/*
 * Tests load_event_config_map against settings files written into a temporary working directory.
 * They check the keys it keeps, their order, and the console lines it prints. A table of cases
 * covers status, key normalisation, duplicates, missing or malformed files and encodings. Further
 * tests cover kept unknown keys, the code-page fallback, the nesting-depth limit, and removal of
 * temporary files left by writers that have ended. Each test captures stdout around the call,
 * because the loader reports through console lines.
 */
#include "Toskar/utilities/event_config_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/case_name.h"
#include "support/hostile_json.h"
#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

using ::testing::HasSubstr;

// One settings file and what loading it must give: the keys in map order, console fragments that
// must appear in that order, and, when set, the lakeTarget of the first entry.
struct SettingsCase {
  const char* name;
  const char* file;                        // nullptr: no file at all
  std::vector<std::string> keys;           // "E1|LAKE 1"
  std::vector<std::string> console_lines;  // each must appear (a line or its start), in order
  const char* first_lake;                  // lakeTarget of the first entry, if any
};

// A missing subEventId shows as an empty part, as in "E2|".
std::string key_text(const EventKey& key) { return key.event_id + "|" + key.sub_event_id; }

class LoadEventConfigMap : public ::testing::TestWithParam<SettingsCase> {
 protected:
  // Held for the whole test, so the relative file name written and the one loaded refer to the
  // same directory.
  testing::TempWorkDir dir_;
};

TEST_P(LoadEventConfigMap, NormalisesWarnsAndKeepsOrder) {
  const SettingsCase& c = GetParam();
  if (c.file != nullptr) testing::write_file("tamselSettings.json", c.file);
  ::testing::internal::CaptureStdout();
  const EventConfigMap map = load_event_config_map("tamselSettings.json");
  const std::string console = ::testing::internal::GetCapturedStdout();

  std::vector<std::string> keys;
  for (const auto& [key, entry] : map) keys.push_back(key_text(key));
  EXPECT_EQ(keys, c.keys);
  std::size_t from = 0;
  for (const auto& line : c.console_lines) {
    // Each search starts after the previous match, so fragments must appear in order. A fragment
    // listed twice, as in NumericEventIdAndMissingEventId, needs two separate occurrences.
    const std::size_t at = console.find(line, from);
    ASSERT_NE(at, std::string::npos) << "missing console line: " << line << "\nconsole:\n" << console;
    from = at + line.size();
  }
  if (c.first_lake != nullptr) {
    ASSERT_FALSE(map.empty());
    // In DuplicateKeyKeepsFirstPlaceLastValues the E1 key keeps its first position but takes
    // lakeTarget "New" from the later duplicate.
    EXPECT_EQ(map.front().second.value("lakeTarget", ""), c.first_lake);
  }
}

// The expected keys show: eventId trimmed, subEventId upper-cased, status trimmed and compared
// without case, a missing status counting as active, a non-text status as inactive, a numeric
// eventId taking its text form, and a blank eventId skipped. An entry that is not a mapping stops
// the load but keeps the entries before it.
INSTANTIATE_TEST_SUITE_P(Files, LoadEventConfigMap, ::testing::Values(
    SettingsCase{"InactiveFirstEntry",
        R"({"events": [{"eventId": "E0", "status": "Closed"}, {"eventId": "E1", "subEventId": "LAKE 1", "lakeTarget": "North"}]})",
        {"E1|LAKE 1"}, {"Skipping inactive event: (E0, )", "Loaded 1 active event configs from tamselSettings.json"}, "North"},
    SettingsCase{"DuplicateKeyKeepsFirstPlaceLastValues",
        R"({"events": [{"eventId": "E1", "subEventId": "LAKE 1", "lakeTarget": "Old"},
                       {"eventId": "E2"},
                       {"eventId": " E1 ", "subEventId": "lake 1", "lakeTarget": "New"}]})",
        {"E1|LAKE 1", "E2|"}, {"Warning: duplicate key ('E1', 'LAKE 1'), overwriting previous entry",
                               "Loaded 2 active event configs from tamselSettings.json"}, "New"},
    SettingsCase{"LowerCaseLakeAcceptedQuietlyLake10Warned",
        R"({"events": [{"eventId": "E1", "subEventId": "lake 3"}, {"eventId": "E2", "subEventId": "LAKE 10"}]})",
        {"E1|LAKE 3", "E2|LAKE 10"}, {"Warning: unexpected subEventId 'LAKE 10' for eventId 'E2'"}, nullptr},
    SettingsCase{"StatusVariants",
        R"({"events": [{"eventId": "A", "status": " aCtIvE "}, {"eventId": "B"}, {"eventId": "C", "status": "done"},
                       {"eventId": "D", "status": 1}]})",
        {"A|", "B|"}, {"Skipping inactive event: (C, )", "Skipping inactive event: (D, )"}, nullptr},
    SettingsCase{"NumericEventIdAndMissingEventId",
        R"({"events": [{"eventId": 12, "subEventId": "LAKE 2"}, {"subEventId": "LAKE 1"}, {"eventId": "  "}]})",
        {"12|LAKE 2"}, {"Warning: skipping entry with missing eventId", "Warning: skipping entry with missing eventId",
                        "Loaded 1 active event configs from tamselSettings.json"}, nullptr},
    SettingsCase{"NoEventsKey", R"({"other": 1})", {}, {"Loaded 0 active event configs from tamselSettings.json"}, nullptr},
    SettingsCase{"EmptyEvents", R"({"events": []})", {}, {"Loaded 0 active event configs from tamselSettings.json"}, nullptr},
    SettingsCase{"MissingFile", nullptr, {}, {"Error: file not found: tamselSettings.json"}, nullptr},
    SettingsCase{"InvalidJson", R"({"events": [)", {}, {"Error: invalid JSON in tamselSettings.json: "}, nullptr},
    // Not UTF-8: read as Windows-1252, what an editor on a Windows PC writes.
    SettingsCase{"NotUtf8IsReadAsWindows1252", "{\"events\": [{\"eventId\": \"E\xe9\"}]}", {"E\xc3\xa9|"},
                 {"Loaded 1 active event configs from tamselSettings.json"}, nullptr},
    SettingsCase{"EntryNotAnObjectKeepsEarlierEntries",
        R"({"events": [{"eventId": "E1"}, "E2", {"eventId": "E3"}]})", {"E1|"}, {"Error loading tamselSettings.json: "}, nullptr},
    SettingsCase{"TopLevelNotAnObject", R"([1])", {}, {"Error loading tamselSettings.json: "}, nullptr},
    SettingsCase{"EventsNotAList", R"({"events": {"eventId": "E1"}})", {}, {"Error loading tamselSettings.json: "}, nullptr}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Keys keep their file order, unknown ones such as "extra" included. Only eventId (trimmed),
// status (lower-cased) and subEventId (upper-cased) change.
TEST(LoadEventConfigMapEntry, KeepsUnknownKeysAndStoresNormalisedValues) {
  testing::TempWorkDir dir;
  testing::write_file("tamselSettings.json",
      R"({"events": [{"extra": [1], "eventId": " E7 ", "status": "ACTIVE", "subEventId": "lake 4", "outputPrefix": "KolbreckANN"}]})");
  ::testing::internal::CaptureStdout();
  const EventConfigMap map = load_event_config_map("tamselSettings.json");
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(map.size(), 1U);
  EXPECT_EQ(map[0].second.dump(),
            R"({"extra":[1],"eventId":"E7","status":"active","subEventId":"LAKE 4","outputPrefix":"KolbreckANN"})");
}

// The second argument names the fallback code page. With 1252 the single byte E8 is re-encoded as
// the two UTF-8 bytes expected. With 0 the load fails, and 52 bytes precede E8, so the error names
// position 52. The default call in the table already falls back this way.
TEST(LoadEventConfigMapEncoding, AFileThatIsNotUtf8IsReadInTheAnsiCodePage) {
  testing::TempWorkDir dir;
  // Typed by hand in an editor that saves in the Western code page.
  testing::write_file("tamselSettings.json", "{\"events\": [{\"eventId\": \"E1\", \"lakeTarget\": \"Lac Lef\xe8vre\"}]}");
  ::testing::internal::CaptureStdout();
  const EventConfigMap in_code_page = load_event_config_map("tamselSettings.json", 1252);
  const EventConfigMap without_code_page = load_event_config_map("tamselSettings.json", 0);
  const std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(in_code_page.size(), 1U);
  EXPECT_EQ(in_code_page[0].second.value("lakeTarget", ""), "Lac Lef\xc3\xa8vre");
  EXPECT_TRUE(without_code_page.empty());
  EXPECT_THAT(console, HasSubstr("Error loading tamselSettings.json: 'utf-8' codec can't decode byte at position 52"));
}

TEST(LoadEventConfigMapFailures, FailedLoadPrintsNoLoadedLine) {
  testing::TempWorkDir dir;
  testing::write_file("tamselSettings.json", "{");
  ::testing::internal::CaptureStdout();
  // A failed parse prints its error but never the "Loaded" summary.
  load_event_config_map("tamselSettings.json");
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::Not(HasSubstr("Loaded")));
}

// Settings files nested deeper than any real one: refused at the door and
// named on the console like any other unreadable file, so that the program
// starts without them; anything under the limit loads.
struct DepthCase {
  const char* name;
  std::size_t levels;  // of the value under "deep", inside the file's three
  const char* open;
  const char* close;
  // True when the file must load with one entry; false when it must be refused with the depth
  // message.
  bool loads;
};

std::string settings_with_deep_entry(const DepthCase& c) {
  // The value sits inside the file's object, list and entry, so total depth is levels + 3: 497
  // gives 500 and loads, 498 gives 501 and is refused. Each "[{\"a\": " level adds two, so
  // MixedOverTheLimit reaches 40003.
  return R"({"events": [{"eventId": "E1", "deep": )" + testing::nested(c.levels, c.open, c.close) + "}]}";
}

class LoadDeepSettings : public ::testing::TestWithParam<DepthCase> {
 protected:
  testing::TempWorkDir dir_;
};

TEST_P(LoadDeepSettings, RefusesTheFileOverTheLimitWithALineNamingIt) {
  testing::write_file("tamselSettings.json", settings_with_deep_entry(GetParam()));
  ::testing::internal::CaptureStdout();
  const EventConfigMap map = load_event_config_map("tamselSettings.json");
  const std::string console = ::testing::internal::GetCapturedStdout();
  if (GetParam().loads) {
    EXPECT_EQ(map.size(), 1U);
    EXPECT_THAT(console, HasSubstr("Loaded 1 active event configs from tamselSettings.json"));
  } else {
    EXPECT_TRUE(map.empty());
    // Refusal shows as the ordinary invalid-JSON line, with the 500-level limit named in its text.
    EXPECT_THAT(console, HasSubstr("Error: invalid JSON in tamselSettings.json: "));
    EXPECT_THAT(console, HasSubstr("nested deeper than 500 levels"));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, LoadDeepSettings, ::testing::Values(
    DepthCase{"ObjectsJustUnderTheLimit", 497, "{\"a\": ", "}", true},
    DepthCase{"ObjectsJustOverTheLimit", 498, "{\"a\": ", "}", false},
    DepthCase{"TwoHundredThousandObjects", 200'000, "{\"a\": ", "}", false},
    DepthCase{"ArraysJustUnderTheLimit", 497, "[", "]", true},
    DepthCase{"FiftyThousandArrays", 50'000, "[", "]", false},
    DepthCase{"MixedOverTheLimit", 20'000, "[{\"a\": ", "}]", false}),
    testing::CaseName());

TEST(LoadEventConfigMapFiles, RemovesTheTemporaryFilesOfEndedWritersOnly) {
  testing::TempWorkDir dir;
  // The child exits at once and is reaped, so its pid names a process that no longer runs.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string stale = "tamselSettings.json.tmp-" + std::to_string(ended) + "-0";
  // The parent of the test process is still running, so a file carrying its pid must be left
  // alone.
  const std::string live = "tamselSettings.json.tmp-" + std::to_string(getppid()) + "-0";
  testing::write_file("tamselSettings.json", R"({"events": [{"eventId": "E1"}]})");
  testing::write_file(stale, "{\"ev");
  testing::write_file(live, "{\"ev");
  ::testing::internal::CaptureStdout();
  // The leftover partial files do not affect the load. Only the ended writer's file is removed,
  // with one console line naming it.
  EXPECT_EQ(load_event_config_map("tamselSettings.json").size(), 1U);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              HasSubstr("Removed " + stale + ", left unfinished by process " + std::to_string(ended) +
                        " that no longer runs\n"));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
}

}  // namespace
}  // namespace tamsel
