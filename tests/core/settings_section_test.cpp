/*
 * Tests the typed readers of a SettingsSection for texts, objects, ports, milliseconds, seconds
 * and flags, plus whole_number for raw values. Each reader returns the stored value when it has
 * the right kind and range. Otherwise it returns the default and prints one line naming the key or
 * a given label, the rendered value, the file name held by the section, and the default. A missing
 * key gives the default without a line.
 */
#include "core/settings_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/case_name.h"

namespace tamsel {
namespace {

TEST(SettingValues, FallBackWhenMissingOrOfAnotherKind) {
  // Built without a file name. The empty console check below shows that a found value, a missing
  // key and whole_number's nullopt all print nothing.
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
  // Calls one reader on the section and returns its result as text, so readers of different types
  // fit one table.
  std::function<std::string(const SettingsSection&)> read;
  std::string value;
  const char* console;
};

class SettingMisfits : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(SettingMisfits, GiveTheDefaultWithOneLine) {
  // The second argument is the file name that every printed line quotes.
  const SettingsSection section{Json::parse(GetParam().section), "event.json"};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetParam().read(section), GetParam().value);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().console);
}

// The value in each line is rendered as render writes it, so a text appears single-quoted and a
// list in brackets.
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

// Ports, times and flags: one policy and one wording for every owner; the
// label is the owner's name for the setting, Setting "{key}" without one.
const auto port = [](const SettingsSection& s) { return std::to_string(setting_port(s, "port", 4455, "OBS port")); };
const auto port_unlabelled = [](const SettingsSection& s) { return std::to_string(setting_port(s, "port", 4455)); };
const auto millis = [](const SettingsSection& s) {
  return std::to_string(setting_milliseconds(s, "waitMs", std::chrono::milliseconds(250)).count());
};
const auto seconds = [](const SettingsSection& s) {
  return std::to_string(setting_seconds(s, "ageSeconds", std::chrono::seconds(60), "Speech ageSeconds").count());
};
const auto flag = [](const SettingsSection& s) { return std::string(setting_flag(s, "on", true) ? "T" : "F"); };

// A port must be a number from 1 to 65535, and a text holding digits is still refused.
// Milliseconds run from 1 to 1000000000000. Seconds may be 0 but must be whole. A flag must be a
// JSON boolean, and its default true is printed as True.
INSTANTIATE_TEST_SUITE_P(Numbers, SettingMisfits, ::testing::Values(
    MisfitCase{"PortMissing", "{}", port, "4455", ""},
    MisfitCase{"PortAtTheTop", R"({"port": 65535})", port, "65535", ""},
    MisfitCase{"PortZero", R"({"port": 0})", port, "4455", "OBS port 0 in event.json is not a TCP port; using 4455\n"},
    MisfitCase{"PortAsText", R"({"port": "4460"})", port_unlabelled, "4455",
               "Setting \"port\" '4460' in event.json is not a TCP port; using 4455\n"},
    MisfitCase{"MillisecondsOne", R"({"waitMs": 1})", millis, "1", ""},
    MisfitCase{"MillisecondsZero", R"({"waitMs": 0})", millis, "250",
               "Setting \"waitMs\" 0 in event.json is not a positive number of milliseconds; using 250\n"},
    MisfitCase{"MillisecondsBeyondTheLongest", R"({"waitMs": 1000000000001})", millis, "250",
               "Setting \"waitMs\" 1000000000001 in event.json is more than 1000000000000 milliseconds; using 250\n"},
    MisfitCase{"SecondsZero", R"({"ageSeconds": 0})", seconds, "0", ""},
    MisfitCase{"SecondsAsDouble", R"({"ageSeconds": 1.5})", seconds, "60",
               "Speech ageSeconds 1.5 in event.json is not a number of seconds; using 60\n"},
    MisfitCase{"FlagFalse", R"({"on": false})", flag, "F", ""},
    MisfitCase{"FlagAsText", R"({"on": "yes"})", flag, "T",
               "Setting \"on\" 'yes' in event.json is not true or false; using True\n"}),
    testing::CaseName());

// Only JSON integers that fit a signed 64-bit value count. Digit texts, floats even when whole
// such as 4455.0, exponent forms such as 1e20, and values above 9223372036854775807 all give
// nullopt.
TEST(WholeNumbers, AreWholeNumbersOf64BitsOnly) {
  for (const char* misfit : {"\"4455\"", "4455.0", "1e20", "18446744073709551615", "true", "null", "[1]"}) {
    EXPECT_EQ(whole_number(Json::parse(misfit)), std::nullopt) << misfit;
  }
  EXPECT_EQ(whole_number(Json::parse("-1")), -1);
  EXPECT_EQ(whole_number(Json::parse("9223372036854775807")), 9223372036854775807LL);
}

}  // namespace
}  // namespace tamsel
