#include "output/speech/voice_settings.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "core/console.h"
#include "core/path_text.h"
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

OnlineLimits read_limits(const SettingsSection& section) {
  OnlineLimits limits;
  limits.ca_file = path_from_text(setting_text(section, "caFile", ""));
  limits.connect_timeout =
      setting_milliseconds(section, "connectTimeoutMs", limits.connect_timeout, "Speech time-out connectTimeoutMs");
  limits.reply_timeout =
      setting_milliseconds(section, "replyTimeoutMs", limits.reply_timeout, "Speech time-out replyTimeoutMs");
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
  if (!program_settings.usable()) settings.engine = LOCAL_ENGINE;
  settings.engine = checked_engine(section, "engine", setting_text(section, "engine", settings.engine), settings.engine,
                                   &settings.engine_problem);
  settings.voice = setting_text(section, "voice", DEFAULT_VOICE);
  settings.fallback = fallback_setting(section, settings.engine);
  const SettingsSection output = setting_object(section, "output");
  settings.output.module = setting_text(output, "module", "");
  settings.output.device = setting_text(output, "device", "");
  settings.online_retry =
      setting_seconds(section, "onlineRetrySeconds", settings.online_retry, "Speech onlineRetrySeconds");
  settings.max_queue_age =
      setting_seconds(section, "maxQueueAgeSeconds", settings.max_queue_age, "Speech maxQueueAgeSeconds");
  settings.one_voice_at_a_time =
      setting_flag(section, "oneVoiceAtATime", settings.one_voice_at_a_time, "Speech oneVoiceAtATime");
  settings.neural = read_neural(setting_object(section, NEURAL_ENGINE));
  settings.cloud = read_cloud(setting_object(section, CLOUD_ENGINE));
  return settings;
}

}  // namespace tamsel
