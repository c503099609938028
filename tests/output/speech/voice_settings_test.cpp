// The "speech" object of the settings file and the engines it chooses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/path_text.h"
#include "output/speech/speech_program.h"
#include "output/speech/voice_cloud.h"
#include "output/speech/voice_local.h"
#include "output/speech/voice_neural.h"
#include "output/speech/voice_settings.h"
#include "support/environment_variable.h"
#include "support/case_name.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct SettingsCase {
  const char* name;
  const char* file;  // the settings file's content
  std::string engine;
  std::string fallback;
  std::string voice;
  // Part of what the console showed; "" for nothing at all.
  const char* console;
};

class SpeechSettingsTest : public ::testing::TestWithParam<SettingsCase> {
 protected:
  TempWorkDir dir_;
};

TEST_P(SpeechSettingsTest, ChooseTheEnginesAndVoice) {
  const SettingsCase& c = GetParam();
  write_file(SETTINGS_FILE, c.file);
  ::testing::internal::CaptureStdout();
  const SpeechSettings settings = read_speech_settings(ProgramSettings::read());
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(settings.engine, c.engine);
  EXPECT_EQ(settings.fallback, c.fallback);
  EXPECT_EQ(settings.voice, c.voice);
  if (std::string(c.console).empty()) EXPECT_THAT(console, IsEmpty());
  else EXPECT_THAT(console, HasSubstr(c.console));
  // The console's voice line names a misspelt engine, as the console line does.
  EXPECT_EQ(!settings.engine_problem.empty(), console.find("Speech engine ") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SpeechSettingsTest,
    ::testing::Values(
        // No usable file: nothing chose an online service.
        SettingsCase{"empty_file", "", "local", "", "en-US-AriaNeural", "does not hold a JSON object"},
        SettingsCase{"not_json", "{\"speech\": {\"engine\": \"local\"", "local", "", "en-US-AriaNeural",
                     "does not hold a JSON object"},
        SettingsCase{"control_byte_after_the_object", "{\"speech\": {}}\x01", "local", "", "en-US-AriaNeural",
                     "does not hold a JSON object"},
        SettingsCase{"no_speech_object", R"({"events": []})", "neural", "local", "en-US-AriaNeural", ""},
        SettingsCase{"cloud_with_its_voice", R"({"speech": {"engine": "cloud", "voice": "en-GB-SoniaNeural"}})",
                     "cloud", "local", "en-GB-SoniaNeural", ""},
        SettingsCase{"no_fallback", R"({"speech": {"fallback": "none"}})", "neural", "", "en-US-AriaNeural", ""},
        SettingsCase{"fallback_to_the_cloud", R"({"speech": {"fallback": "cloud"}})", "neural", "cloud",
                     "en-US-AriaNeural", ""},
        SettingsCase{"local_needs_no_fallback_to_itself", R"({"speech": {"engine": "local"}})", "local", "",
                     "en-US-AriaNeural", ""},
        SettingsCase{"unknown_engine", R"({"speech": {"engine": "robot"}})", "neural", "local", "en-US-AriaNeural",
                     "Speech engine 'robot' in tamselSettings.json is not one of 'neural', 'cloud', 'local'; using "
                     "'neural'"},
        SettingsCase{"unknown_fallback", R"({"speech": {"fallback": "parrot"}})", "neural", "local",
                     "en-US-AriaNeural", "Speech fallback 'parrot'"},
        SettingsCase{"speech_not_an_object", R"({"speech": "local"})", "neural", "local", "en-US-AriaNeural",
                     "Setting \"speech\" 'local' in tamselSettings.json is not an object; using the defaults\n"},
        SettingsCase{"engine_not_a_text", R"({"speech": {"engine": 2}})", "neural", "local", "en-US-AriaNeural",
                     "Setting \"engine\" 2 in tamselSettings.json is not a text; using 'neural'\n"}),
    CaseName());

// A time-out that is not a positive whole number of milliseconds gives the
// default, with one line naming the key, the value and the default.
struct TimeoutCase {
  const char* name;
  const char* value;
  const char* rendered;
};

class SpeechTimeoutMisfits : public ::testing::TestWithParam<TimeoutCase> {
 protected:
  TempWorkDir dir_;
};

TEST_P(SpeechTimeoutMisfits, GiveTheDefaultWithOneLine) {
  write_file(SETTINGS_FILE, std::string(R"({"speech": {"neural": {"connectTimeoutMs": )") + GetParam().value + "}}}");
  ::testing::internal::CaptureStdout();
  const SpeechSettings settings = read_speech_settings(ProgramSettings::read());
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(settings.neural.limits.connect_timeout, OnlineLimits().connect_timeout);
  EXPECT_EQ(console, "Speech time-out connectTimeoutMs " + std::string(GetParam().rendered) +
                         " in tamselSettings.json is not a positive number of milliseconds; using " +
                         std::to_string(OnlineLimits().connect_timeout.count()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Values, SpeechTimeoutMisfits,
                         ::testing::Values(TimeoutCase{"text", "\"750\"", "'750'"},
                                           TimeoutCase{"fraction", "1.5", "1.5"},
                                           TimeoutCase{"beyond_any_number", "1e20", "1e+20"},
                                           TimeoutCase{"negative", "-1", "-1"}, TimeoutCase{"zero", "0", "0"},
                                           TimeoutCase{"list", "[750]", "[750]"}),
                         CaseName());

TEST(SpeechTimeoutBeyondAnyWait, GivesTheDefaultWithOneLine) {
  TempWorkDir dir;
  write_file(SETTINGS_FILE, R"({"speech": {"neural": {"connectTimeoutMs": 9223372036854775807}}})");
  ::testing::internal::CaptureStdout();
  const SpeechSettings settings = read_speech_settings(ProgramSettings::read());
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(settings.neural.limits.connect_timeout, OnlineLimits().connect_timeout);
  EXPECT_EQ(console, "Speech time-out connectTimeoutMs 9223372036854775807 in tamselSettings.json is more than "
                     "1000000000000 milliseconds; using " +
                         std::to_string(OnlineLimits().connect_timeout.count()) + "\n");
}

class SpeechSettingsFileTest : public ::testing::Test {
 protected:
  TempWorkDir dir_;
};

TEST_F(SpeechSettingsFileTest, TheServiceConstantsDefaultToTodaysValues) {
  const SpeechSettings settings = read_speech_settings(ProgramSettings::read());
  EXPECT_EQ(settings.neural.endpoint, "wss://speech.platform.bing.com/consumer/speech/synthesize/readaloud/edge/v1");
  EXPECT_EQ(settings.neural.trusted_client_token, "6A5AA1D4EAFF4E9FB37E23D68491D6F4");
  EXPECT_EQ(settings.neural.chromium_version, "143.0.3650.75");
  EXPECT_EQ(settings.neural.origin, "chrome-extension://jdiccldimpdaibmpdkjnbmckianbfold");
  EXPECT_EQ(settings.neural.limits.connect_timeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(settings.neural.limits.reply_timeout, std::chrono::milliseconds(10000));
  EXPECT_EQ(settings.output.module, "");
#ifdef _WIN32
  EXPECT_EQ(platform_audio_modules(), "win32_wasapi,win32");
#else
  EXPECT_EQ(platform_audio_modules(), "pulse,alsa");
#endif
}

TEST_F(SpeechSettingsFileTest, EveryConstantOutputAndTimeOutCanBeSet) {
  write_file(SETTINGS_FILE, R"({"speech": {
    "output": {"module": "pulse", "device": "obs_cable"},
    "neural": {"endpoint": "wss://127.0.0.1:9/v1", "trustedClientToken": "T", "chromiumVersion": "150.0.1.2",
               "origin": "chrome-extension://other", "caFile": "ca.pem", "connectTimeoutMs": 750, "replyTimeoutMs": 0},
    "cloud": {"region": "westeurope", "endpoint": "https://127.0.0.1:9/v1", "replyTimeoutMs": 2500}}})");
  testing::set_environment_variable(SPEECH_KEY_VARIABLE, "secret");
  ::testing::internal::CaptureStdout();
  const SpeechSettings settings = read_speech_settings(ProgramSettings::read());
  const std::string console = ::testing::internal::GetCapturedStdout();
  testing::remove_environment_variable(SPEECH_KEY_VARIABLE);
  EXPECT_EQ(settings.output.module, "pulse");
  EXPECT_EQ(settings.output.device, "obs_cable");
  EXPECT_EQ(settings.neural.endpoint, "wss://127.0.0.1:9/v1");
  EXPECT_EQ(settings.neural.trusted_client_token, "T");
  EXPECT_EQ(settings.neural.chromium_version, "150.0.1.2");
  EXPECT_EQ(settings.neural.origin, "chrome-extension://other");
  EXPECT_EQ(settings.neural.limits.ca_file, path_from_text("ca.pem"));
  EXPECT_EQ(settings.neural.limits.connect_timeout, std::chrono::milliseconds(750));
  EXPECT_EQ(settings.neural.limits.reply_timeout, std::chrono::milliseconds(10000));
  EXPECT_EQ(console, "Speech time-out replyTimeoutMs 0 in tamselSettings.json is not a positive number of "
                     "milliseconds; using 10000\n");
  EXPECT_EQ(settings.cloud.region, "westeurope");
  EXPECT_EQ(settings.cloud.endpoint, "https://127.0.0.1:9/v1");
  EXPECT_EQ(settings.cloud.limits.reply_timeout, std::chrono::milliseconds(2500));
  EXPECT_EQ(settings.cloud.key, "secret");
}

struct QueueSettingsCase {
  const char* name;
  const char* file;
  long long online_retry_s;
  long long max_queue_age_s;
  bool one_voice_at_a_time;
  const char* console;  // "" for nothing at all
};

class QueueSettingsTest : public ::testing::TestWithParam<QueueSettingsCase> {
 protected:
  TempWorkDir dir_;
};

TEST_P(QueueSettingsTest, SetTheCoolDownTheAgeLimitAndOneVoiceAtATime) {
  const QueueSettingsCase& c = GetParam();
  write_file(SETTINGS_FILE, c.file);
  ::testing::internal::CaptureStdout();
  const SpeechSettings settings = read_speech_settings(ProgramSettings::read());
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(settings.online_retry, std::chrono::seconds(c.online_retry_s));
  EXPECT_EQ(settings.max_queue_age, std::chrono::seconds(c.max_queue_age_s));
  EXPECT_EQ(settings.one_voice_at_a_time, c.one_voice_at_a_time);
  EXPECT_EQ(console, c.console);
  const SpeechParts parts = speech_parts(settings);
  EXPECT_EQ(parts.online_retry, settings.online_retry);
  EXPECT_EQ(parts.max_queue_age, settings.max_queue_age);
  EXPECT_EQ(parts.one_voice_at_a_time, settings.one_voice_at_a_time);
}

INSTANTIATE_TEST_SUITE_P(
    Files, QueueSettingsTest,
    ::testing::Values(
        QueueSettingsCase{"defaults", R"({"speech": {}})", 60, 0, false, ""},
        QueueSettingsCase{"all_set",
                          R"({"speech": {"onlineRetrySeconds": 30, "maxQueueAgeSeconds": 90, "oneVoiceAtATime": true}})",
                          30, 90, true, ""},
        QueueSettingsCase{"zero_retries_every_text", R"({"speech": {"onlineRetrySeconds": 0}})", 0, 0, false, ""},
        QueueSettingsCase{"negative_seconds",
                          R"({"speech": {"onlineRetrySeconds": -5, "maxQueueAgeSeconds": -1}})", 60, 0, false,
                          "Speech onlineRetrySeconds -5 in tamselSettings.json is not a number of seconds; using 60\n"
                          "Speech maxQueueAgeSeconds -1 in tamselSettings.json is not a number of seconds; using 0\n"},
        QueueSettingsCase{"wrong_types_keep_the_defaults",
                          R"({"speech": {"onlineRetrySeconds": "soon", "oneVoiceAtATime": "yes"}})", 60, 0, false,
                          "Speech onlineRetrySeconds 'soon' in tamselSettings.json is not a number of seconds; using 60\n"
                          "Speech oneVoiceAtATime 'yes' in tamselSettings.json is not true or false; using False\n"},
        // Whole numbers that would overflow once made into milliseconds or added to a clock.
        QueueSettingsCase{"beyond_any_wait",
                          R"({"speech": {"onlineRetrySeconds": 9300000000000000, "maxQueueAgeSeconds": 9223372036854775807}})",
                          60, 0, false,
                          "Speech onlineRetrySeconds 9300000000000000 in tamselSettings.json is more than 1000000000 "
                          "seconds; using 60\n"
                          "Speech maxQueueAgeSeconds 9223372036854775807 in tamselSettings.json is more than "
                          "1000000000 seconds; using 0\n"},
        QueueSettingsCase{"longest_wait_taken",
                          R"({"speech": {"onlineRetrySeconds": 1000000000, "maxQueueAgeSeconds": 1000000000}})",
                          1000000000, 1000000000, false, ""}),
    CaseName());

TEST(VoiceSelection, EachNameMakesItsEngine) {
  const SpeechSettings settings;
  EXPECT_NE(dynamic_cast<NeuralVoiceEngine*>(make_voice_engine("neural", settings).get()), nullptr);
  EXPECT_NE(dynamic_cast<CloudVoiceEngine*>(make_voice_engine("cloud", settings).get()), nullptr);
  EXPECT_NE(dynamic_cast<LocalVoiceEngine*>(make_voice_engine("local", settings).get()), nullptr);
  EXPECT_EQ(make_voice_engine("", settings), nullptr);
  EXPECT_THROW(make_voice_engine("robot", settings), std::invalid_argument);
}

}  // namespace
}  // namespace tamsel::testing
