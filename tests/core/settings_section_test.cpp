#include "core/settings_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/case_name.h"

namespace tamsel {
namespace {

TEST(SettingValues, FallBackWhenMissingOrOfAnotherKind) {
  const SettingsSection section{Json::parse(R"({"host": "h", "port": 7, "bad": "7"})")};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(setting_text(section, "host", "x"), "h");
  EXPECT_EQ(setting_text(section, "none", "x"), "x");
  EXPECT_EQ(whole_number(section.values["port"]), 7);
  EXPECT_EQ(whole_number(section.values["bad"]), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A value of the wrong kind gives the default with one line naming the key,
// the value and the default.
struct MisfitCase {
  const char* name;
  const char* section;
  std::function<std::string(const SettingsSection&)> read;
  std::string value;
  const char* console;
};

class SettingMisfits : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(SettingMisfits, GiveTheDefaultWithOneLine) {
  const SettingsSection section{Json::parse(GetParam().section), "event.json"};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetParam().read(section), GetParam().value);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().console);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingMisfits, ::testing::Values(
    MisfitCase{"NumberForText", R"({"host": 5})", [](const SettingsSection& s) { return setting_text(s, "host", "localhost"); },
               "localhost", "Setting \"host\" 5 in event.json is not a text; using 'localhost'\n"},
    MisfitCase{"ListForObject", R"({"output": ["pulse"]})",
               [](const SettingsSection& s) { return setting_object(s, "output").values.dump(); }, "{}",
               "Setting \"output\" ['pulse'] in event.json is not an object; using the defaults\n"},
    MisfitCase{"TextForObject", R"({"output": "pulse"})",
               [](const SettingsSection& s) { return setting_object(s, "output").values.dump(); }, "{}",
               "Setting \"output\" 'pulse' in event.json is not an object; using the defaults\n"}),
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
