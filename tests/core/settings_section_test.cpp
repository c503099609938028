#include "core/settings_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/case_name.h"
#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

struct SectionCase {
  std::optional<std::string> file;  // none: no file
  std::string section;
  bool says_broken;
};

class SettingsSection : public ::testing::TestWithParam<SectionCase> {
 protected:
  testing::TempWorkDir dir_;
};

TEST_P(SettingsSection, GivesTheObjectOrAnEmptyOneAndSaysWhenTheFileIsBroken) {
  if (GetParam().file) testing::write_file(SETTINGS_FILE, *GetParam().file);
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
    SectionCase{std::nullopt, "{}", false},
    SectionCase{R"({"obs": {)", "{}", true},
    SectionCase{"[1]", "{}", true},
    SectionCase{R"({"obs": )" + std::string(600, '[') + std::string(600, ']') + "}", "{}", true},
    SectionCase{R"({"obs": {"deep": )" + std::string(498, '[') + std::string(498, ']') + "}}",
                R"({"deep":)" + std::string(498, '[') + std::string(498, ']') + "}", false}));

TEST(SettingValues, FallBackWhenMissingOrOfAnotherKind) {
  const Json section = Json::parse(R"({"host": "h", "port": 7, "bad": "7"})");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(setting_text(section, "host", "x"), "h");
  EXPECT_EQ(setting_text(section, "none", "x"), "x");
  EXPECT_EQ(whole_number(section["port"]), 7);
  EXPECT_EQ(whole_number(section["bad"]), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A value of the wrong kind gives the default with one line naming the key,
// the value and the default.
struct MisfitCase {
  const char* name;
  const char* section;
  std::function<std::string(const Json&)> read;
  std::string value;
  const char* console;
};

class SettingMisfits : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(SettingMisfits, GiveTheDefaultWithOneLine) {
  const Json section = Json::parse(GetParam().section);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetParam().read(section), GetParam().value);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().console);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingMisfits, ::testing::Values(
    MisfitCase{"NumberForText", R"({"host": 5})", [](const Json& s) { return setting_text(s, "host", "localhost"); },
               "localhost", "Setting \"host\" 5 in tamselSettings.json is not a text; using 'localhost'\n"},
    MisfitCase{"ListForObject", R"({"output": ["pulse"]})",
               [](const Json& s) { return setting_object(s, "output").dump(); }, "{}",
               "Setting \"output\" ['pulse'] in tamselSettings.json is not an object; using the defaults\n"},
    MisfitCase{"TextForObject", R"({"output": "pulse"})",
               [](const Json& s) { return setting_object(s, "output").dump(); }, "{}",
               "Setting \"output\" 'pulse' in tamselSettings.json is not an object; using the defaults\n"}),
    testing::CaseName());

TEST(WholeNumbers, AreWholeNumbersOf64BitsOnly) {
  for (const char* misfit : {"\"4455\"", "4455.0", "1e20", "18446744073709551615", "true", "null", "[1]"}) {
    EXPECT_EQ(whole_number(Json::parse(misfit)), std::nullopt) << misfit;
  }
  EXPECT_EQ(whole_number(Json::parse("-1")), -1);
  EXPECT_EQ(whole_number(Json::parse("9223372036854775807")), 9223372036854775807LL);
}

}  // namespace
}  // namespace tamsel
