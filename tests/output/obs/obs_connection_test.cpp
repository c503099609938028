/*
 * Tests read_obs_connection over ProgramSettings::read(). Each row writes its settings file in a
 * fresh working directory, or writes none, then reads the connection and compares host, port and
 * the exact console output. The defaults are localhost and 4455. A value of the wrong JSON type,
 * or a port that is not a whole number in the TCP range, keeps its default and prints one line
 * that quotes the value. The password test shows that the password comes from the environment
 * variable, never from the file.
 */
#include "output/obs/obs_connection.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/environment_variable.h"
#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

// A row. name becomes the test name's suffix. settings_file is written verbatim, or no file is
// written when it is null. console is the exact stdout expected, empty for the silent cases.
struct SettingsCase {
  const char* name;
  const char* settings_file;  // nullptr: no file
  const char* host;
  unsigned short port;
  const char* console;
};

// Each case runs in its own temporary working directory, so a SETTINGS_FILE written by one row is
// gone for the next, and NoFile really starts without a file.
class ObsSettings : public ::testing::TestWithParam<SettingsCase> {
 protected:
  testing::TempWorkDir work_dir_;
};

TEST_P(ObsSettings, HostAndPortComeFromTheObsObject) {
  const SettingsCase& c = GetParam();
  if (c.settings_file) testing::write_file(SETTINGS_FILE, c.settings_file);
  ::testing::internal::CaptureStdout();
  const ObsConnection connection = read_obs_connection(ProgramSettings::read());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console);
  EXPECT_EQ(connection.host, c.host);
  EXPECT_EQ(connection.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ObsSettings,
    ::testing::Values(
        SettingsCase{"NoFile", nullptr, "localhost", 4455, ""},
        SettingsCase{"NoObsObject", R"({"events": []})", "localhost", 4455, ""},
        SettingsCase{"NotJson", "{", "localhost", 4455, "Settings file tamselSettings.json does not hold a JSON object: the OBS, speech, scoring-service and pronunciation settings take their defaults\n"},
        SettingsCase{"HostAndPort", R"({"obs": {"host": "127.0.0.1", "port": 4460}})", "127.0.0.1", 4460, ""},
        SettingsCase{"OnlyHost", R"({"obs": {"host": "::1"}})", "::1", 4455, ""},
        SettingsCase{"PortAsText", R"({"obs": {"port": "4460"}})", "localhost", 4455,
                     "OBS port '4460' in tamselSettings.json is not a TCP port; using 4455\n"},
        SettingsCase{"PortAsDouble", R"({"obs": {"port": 4460.0}})", "localhost", 4455,
                     "OBS port 4460.0 in tamselSettings.json is not a TCP port; using 4455\n"},
        SettingsCase{"PortBeyondAnyNumber", R"({"obs": {"port": 1e20}})", "localhost", 4455,
                     "OBS port 1e+20 in tamselSettings.json is not a TCP port; using 4455\n"},
        SettingsCase{"PortBeyond64Bits", R"({"obs": {"port": 18446744073709551615}})", "localhost", 4455,
                     "OBS port 18446744073709551615 in tamselSettings.json is not a TCP port; using 4455\n"},
        SettingsCase{"PortNegative", R"({"obs": {"port": -1}})", "localhost", 4455,
                     "OBS port -1 in tamselSettings.json is not a TCP port; using 4455\n"},
        SettingsCase{"HostAsNumber", R"({"obs": {"host": 127}})", "localhost", 4455,
                     "Setting \"host\" 127 in tamselSettings.json is not a text; using 'localhost'\n"},
        SettingsCase{"ObsAsList", R"({"obs": [4460]})", "localhost", 4455,
                     "Setting \"obs\" [4460] in tamselSettings.json is not an object; using the defaults\n"},
        SettingsCase{"PortOutOfRange", R"({"obs": {"port": 70000}})", "localhost", 4455,
                     "OBS port 70000 in tamselSettings.json is not a TCP port; using 4455\n"},
        SettingsCase{"PortZero", R"({"obs": {"port": 0}})", "localhost", 4455,
                     "OBS port 0 in tamselSettings.json is not a TCP port; using 4455\n"}),
    [](const ::testing::TestParamInfo<SettingsCase>& row) { return std::string(row.param.name); });

// The file names a password, yet the connection's password stays empty until OBS_PASSWORD_VARIABLE
// is set, and then it is the variable's value.
TEST(ObsPassword, ComesFromTheEnvironmentAndIsEmptyWithout) {
  testing::TempWorkDir work_dir;
  testing::write_file(SETTINGS_FILE, R"({"obs": {"password": "fromfile"}})");
  testing::remove_environment_variable(OBS_PASSWORD_VARIABLE);
  EXPECT_EQ(read_obs_connection(ProgramSettings::read()).password, "");
  testing::set_environment_variable(OBS_PASSWORD_VARIABLE, "lakesidex");
  EXPECT_EQ(read_obs_connection(ProgramSettings::read()).password, "lakesidex");
  // The variable is removed again so that later tests in the same process do not inherit it.
  testing::remove_environment_variable(OBS_PASSWORD_VARIABLE);
}

}  // namespace
}  // namespace tamsel
