#include "output/speech/voice_settings.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "core/console.h"
#include "core/render.h"

namespace tamsel {

namespace {

bool is_engine_name(const std::string& name) {
  return std::find(std::begin(VOICE_ENGINE_NAMES), std::end(VOICE_ENGINE_NAMES), name) != std::end(VOICE_ENGINE_NAMES);
}

// `name`, read under `key`, when it names an engine; otherwise `fallback`,
// with the reason in `problem` when given.
std::string checked_engine(const SettingsSection& section, const char* key, const std::string& name,
                           const std::string& fallback, std::string* problem = nullptr) {
  if (is_engine_name(name)) return name;
  const std::string line = "Speech " + std::string(key) + " " + quoted_form(name) + " in " + section.file +
                           " is not one of 'neural', 'cloud', 'local'; using " + quoted_form(fallback);
  console_line(line);
  if (problem != nullptr) *problem = line;
  return fallback;
}

std::string fallback_setting(const SettingsSection& section, const std::string& engine) {
  const std::string name = setting_text(section, "fallback", LOCAL_ENGINE);
  if (name == "none" || name.empty()) return "";
  const std::string checked = checked_engine(section, "fallback", name, LOCAL_ENGINE);
  // Falling back to the engine that just failed would only fail again.
  return checked == engine ? "" : checked;
}

// The longest time a setting may give, about 31 years: more than any wait
// means, and far from overflowing when it is added to a clock's nanoseconds.
constexpr long long MAX_SETTING_SECONDS = 1'000'000'000;
constexpr long long MAX_SETTING_MILLISECONDS = MAX_SETTING_SECONDS * 1000;

std::chrono::milliseconds timeout_setting(const SettingsSection& section, const char* key, std::chrono::milliseconds fallback) {
  const auto found = section.values.find(key);
  if (found == section.values.end()) return fallback;
  const std::optional<long long> value = whole_number(*found);
  if (value && *value > MAX_SETTING_MILLISECONDS) {
    console_line("Speech time-out " + std::string(key) + " " + render(*found) + " in " + section.file +
                 " is more than " + text_form(Json(MAX_SETTING_MILLISECONDS)) + " milliseconds; using " +
                 text_form(Json(fallback.count())));
    return fallback;
  }
  if (value && *value > 0) return std::chrono::milliseconds(*value);
  console_line("Speech time-out " + std::string(key) + " " + render(*found) + " in " + section.file +
               " is not a positive number of milliseconds; using " + text_form(Json(fallback.count())));
  return fallback;
}

std::chrono::seconds seconds_setting(const SettingsSection& section, const char* key, std::chrono::seconds fallback) {
  const auto found = section.values.find(key);
  if (found == section.values.end()) return fallback;
  const std::optional<long long> value = whole_number(*found);
  if (value && *value > MAX_SETTING_SECONDS) {
    console_line("Speech " + std::string(key) + " " + render(*found) + " in " + section.file + " is more than " +
                 text_form(Json(MAX_SETTING_SECONDS)) + " seconds; using " + text_form(Json(fallback.count())));
    return fallback;
  }
  if (value && *value >= 0) return std::chrono::seconds(*value);
  console_line("Speech " + std::string(key) + " " + render(*found) + " in " + section.file +
               " is not a number of seconds; using " + text_form(Json(fallback.count())));
  return fallback;
}

bool flag_setting(const SettingsSection& section, const char* key, bool fallback) {
  const auto found = section.values.find(key);
  if (found == section.values.end()) return fallback;
  if (found->is_boolean()) return found->get<bool>();
  console_line("Speech " + std::string(key) + " " + render(*found) + " in " + section.file +
               " is not true or false; using " + text_form(Json(fallback)));
  return fallback;
}

OnlineLimits read_limits(const SettingsSection& section) {
  OnlineLimits limits;
  limits.ca_file = setting_text(section, "caFile", "");
  limits.connect_timeout = timeout_setting(section, "connectTimeoutMs", limits.connect_timeout);
  limits.reply_timeout = timeout_setting(section, "replyTimeoutMs", limits.reply_timeout);
  return limits;
}

NeuralVoiceSettings read_neural(const SettingsSection& section) {
  NeuralVoiceSettings neural;
  neural.endpoint = setting_text(section, "endpoint", NEURAL_ENDPOINT);
  neural.trusted_client_token = setting_text(section, "trustedClientToken", NEURAL_TRUSTED_CLIENT_TOKEN);
  neural.chromium_version = setting_text(section, "chromiumVersion", NEURAL_CHROMIUM_VERSION);
  neural.origin = setting_text(section, "origin", NEURAL_ORIGIN);
  neural.limits = read_limits(section);
  return neural;
}

CloudVoiceSettings read_cloud(const SettingsSection& section) {
  CloudVoiceSettings cloud;
  cloud.region = setting_text(section, "region", "");
  cloud.endpoint = setting_text(section, "endpoint", "");
  if (const char* key = std::getenv(SPEECH_KEY_VARIABLE)) cloud.key = key;
  cloud.limits = read_limits(section);
  return cloud;
}

}  // namespace

SpeechSettings read_speech_settings(const ProgramSettings& program_settings) {
  const SettingsSection section = program_settings.section("speech");
  SpeechSettings settings;
  // Without a usable file nothing chose an online service: a lake PC with no
  // internet must not start calling one because of one mistyped byte.
  if (!program_settings.usable()) settings.engine = "local";
  settings.engine = checked_engine(section, "engine", setting_text(section, "engine", settings.engine), settings.engine,
                                   &settings.engine_problem);
  settings.voice = setting_text(section, "voice", DEFAULT_VOICE);
  settings.fallback = fallback_setting(section, settings.engine);
  const SettingsSection output = setting_object(section, "output");
  settings.output.module = setting_text(output, "module", "");
  settings.output.device = setting_text(output, "device", "");
  settings.online_retry = seconds_setting(section, "onlineRetrySeconds", settings.online_retry);
  settings.max_queue_age = seconds_setting(section, "maxQueueAgeSeconds", settings.max_queue_age);
  settings.one_voice_at_a_time = flag_setting(section, "oneVoiceAtATime", settings.one_voice_at_a_time);
  settings.neural = read_neural(setting_object(section, "neural"));
  settings.cloud = read_cloud(setting_object(section, "cloud"));
  return settings;
}

}  // namespace tamsel
