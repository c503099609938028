/*
 * Tests ProgramSettings::read on the settings file in the working directory. section(name) gives
 * that key's object, or an empty object when the file is missing or broken or the key holds
 * something else. A console line is printed only when the file as a whole is not a JSON object.
 * The second test fixes the exact wording of each line and checks that it names the file that was
 * read.
 */
#include "core/program_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

// One case: the file content (none writes no file), the expected dump of the obs section, and
// whether the broken-file line must appear.
struct SectionCase {
  std::optional<std::string> file;  // none: no file
  std::string section;
  bool says_broken;
};

class ProgramSettingsFile : public ::testing::TestWithParam<SectionCase> {
 protected:
  // Lives as long as each test, so every case writes and reads its settings file in the directory
  // this provides.
  testing::TempWorkDir dir_;
};

TEST_P(ProgramSettingsFile, GivesTheObjectOrAnEmptyOneAndSaysWhenTheFileIsBroken) {
  if (GetParam().file) testing::write_file(SETTINGS_FILE, *GetParam().file);
  ::testing::internal::CaptureStdout();
  const Json section = ProgramSettings::read().section("obs").values;
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(section.dump(), GetParam().section);
  EXPECT_EQ(console.find("does not hold a JSON object") != std::string::npos, GetParam().says_broken) << console;
}

// A non-object obs value or a missing obs key gives {} without a line; only unparsable text or a
// non-object top level prints one. The two nesting rows bracket a depth limit: 600 nested arrays
// under obs make the whole file rejected, while 498 under obs.deep are kept as they are.
INSTANTIATE_TEST_SUITE_P(Files, ProgramSettingsFile, ::testing::Values(
    SectionCase{R"({"obs": {"port": 4456, "host": "127.0.0.1"}})", R"({"port":4456,"host":"127.0.0.1"})", false},
    SectionCase{R"({"obs": 5})", "{}", false},
    SectionCase{R"({"events": []})", "{}", false},
    SectionCase{std::nullopt, "{}", false},
    SectionCase{R"({"obs": {)", "{}", true},
    SectionCase{"[1]", "{}", true},
    SectionCase{R"({"obs": )" + std::string(600, '[') + std::string(600, ']') + "}", "{}", true},
    SectionCase{R"({"obs": {"deep": )" + std::string(498, '[') + std::string(498, ']') + "}}",
                R"({"deep":)" + std::string(498, '[') + std::string(498, ']') + "}", false}));

// Every line about the settings names the file that was read.
TEST(ProgramSettingsLines, NameTheFileRead) {
  testing::TempWorkDir dir;
  testing::write_file("lake.json", R"({"obs": {"host": 5}, "speech": []})");
  testing::write_file("broken.json", "{");
  ::testing::internal::CaptureStdout();
  const ProgramSettings settings = ProgramSettings::read("lake.json");
  EXPECT_EQ(setting_text(settings.section("obs"), "host", "localhost"), "localhost");
  EXPECT_EQ(settings.section("speech").values, Json::object());
  // The result is dropped on purpose; only the line this read prints matters for the comparison
  // below.
  ProgramSettings::read("broken.json");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Setting \"host\" 5 in lake.json is not a text; using 'localhost'\n"
            "Setting \"speech\" [] in lake.json is not an object; using the defaults\n"
            "Settings file broken.json does not hold a JSON object: the OBS, speech, scoring-service and "
            "pronunciation settings take their defaults\n");
}

}  // namespace
}  // namespace tamsel
