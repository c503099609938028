#include "core/settings_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

struct SectionCase {
  const char* file;  // nullptr: no file
  const char* section;
  bool says_broken;
};

class SettingsSection : public ::testing::TestWithParam<SectionCase> {
 protected:
  testing::TempWorkDir dir_;
};

TEST_P(SettingsSection, GivesTheObjectOrAnEmptyOneAndSaysWhenTheFileIsBroken) {
  if (GetParam().file != nullptr) testing::write_file(SETTINGS_FILE, GetParam().file);
  ::testing::internal::CaptureStdout();
  const Json section = read_settings_section("obs");
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(section.dump(), GetParam().section);
  EXPECT_EQ(console.find("does not hold a JSON object") != std::string::npos, GetParam().says_broken) << console;
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsSection, ::testing::Values(
    SectionCase{R"({"obs": {"port": 4456, "host": "127.0.0.1"}})", R"({"port":4456,"host":"127.0.0.1"})", false},
    SectionCase{R"({"obs": 5})", "{}", false},
    SectionCase{R"({"events": []})", "{}", false},
    SectionCase{nullptr, "{}", false},
    SectionCase{R"({"obs": {)", "{}", true},
    SectionCase{"[1]", "{}", true}));

TEST(SettingValues, FallBackWhenMissingOrOfAnotherKind) {
  const Json section = Json::parse(R"({"host": "h", "port": 7, "bad": "7"})");
  EXPECT_EQ(setting_text(section, "host", "x"), "h");
  EXPECT_EQ(setting_text(section, "port", "x"), "x");
  EXPECT_EQ(setting_number(section, "port", 1), 7);
  EXPECT_EQ(setting_number(section, "bad", 1), 1);
  EXPECT_EQ(setting_number(section, "none", 1), 1);
}

}  // namespace
}  // namespace tamsel
