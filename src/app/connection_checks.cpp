/*
 * Runs the trials behind the connection tests: an OBS scene check or input creation, a Socket.IO
 * connect and disconnect to the scoring service, and a spoken sample for the voice and sound
 * tests. Each trial's outcome comes back as one sentence of plain text, not an exception. The
 * speech trials run a throwaway pipeline, sort the lines it reports by their prefix, and word the
 * answer from what failed. Timeouts and OBS defaults come from `limits_`, and `check_obs` also
 * passes each result to `scene_checked_` when it is set.
 */
#include "app/connection_checks.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/platform_process.h"
#include "core/render.h"
#include "intake/socketio_client.h"
#include "intake/socketio_endpoint.h"
#include "output/obs/obs_protocol.h"
#include "output/speech/audio_devices.h"
#include "output/speech/speech_pipeline.h"
#include "output/speech/speech_program.h"

namespace tamsel {

namespace {

// Prefixes that begin the pipeline's failure lines; only lines starting with one are kept, with
// the prefix cut off.
constexpr const char* kTtsFailed = "TTS generation failed: ";
constexpr const char* kPlaybackFailed = "Audio playback failed: ";

// What a trial pipeline said while it spoke.
struct TrialLines {
  std::vector<std::string> voice_failures;
  std::vector<std::string> playback_failures;
};

// A prefix test, since rfind from 0 can only match at the start: "Audio playback failed: no
// device" keeps "no device".
void keep_after(const std::string& line, const char* prefix, std::vector<std::string>& kept) {
  const std::string start(prefix);
  if (line.rfind(start, 0) == 0) kept.push_back(line.substr(start.size()));
}

// Speaks VOICE_SAMPLE once with `settings` in a pipeline of its own, whose
// announcement file goes into a folder of its own that is removed afterwards.
TrialLines speak_sample(const SpeechSettings& settings) {
  // The callbacks hold their own references to the lines and the mutex, and the mutex orders their
  // writes against the final copy.
  auto lines = std::make_shared<TrialLines>();
  auto guard = std::make_shared<std::mutex>();
  SpeechParts parts = speech_parts(settings);
  parts.lines = {[lines, guard](const std::string& line) {
                   const std::lock_guard lock(*guard);
                   keep_after(line, kPlaybackFailed, lines->playback_failures);
                 },
                 [lines, guard](const std::string& line) {
                   const std::lock_guard lock(*guard);
                   keep_after(line, kTtsFailed, lines->voice_failures);
                 }};
  // The process id and a counter shared by all calls give each trial its own folder, such as
  // tamsel_voice_test_4120_3 for the third trial in process 4120.
  static std::atomic<int> trials{0};
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tamsel_voice_test_" + std::to_string(current_process_id()) + "_" +
                                        std::to_string(++trials));
  std::filesystem::create_directories(folder);
  parts.directory = folder;
  {
    SpeechPipeline pipeline(std::move(parts));
    pipeline.speak(VOICE_SAMPLE);
  }
  // A folder that cannot be removed does not change the answer.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  const std::lock_guard lock(*guard);
  return *lines;
}

// {"a", "b"} gives "a; b"; no parts give an empty string.
std::string joined(const std::vector<std::string>& parts, const char* between = "; ") {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

// Why the sample was not played: the output's own words, unless the named
// device is not among those its module lists, which then says so and names them.
std::string playback_failure(const SpeechSettings& settings, const std::vector<std::string>& failures) {
  const std::string& device = settings.output.device;
  // With no device named there is nothing to look up.
  if (device.empty()) return joined(failures);
  AudioDeviceList list;
  try {
    list = list_audio_devices(settings.output.module);
  } catch (const std::exception&) {
    // A module that cannot list its devices leaves the output's words alone.
    return joined(failures);
  }
  std::vector<std::string> names;
  for (const AudioDevice& found : list.devices) {
    // The device exists, so the output's own words explain the failure.
    if (found.name == device) return joined(failures);
    names.push_back(found.name);
  }
  // For instance: the sound device "X" was not found by M (it has A, B): pick one with "List
  // devices".
  return "the sound device " + quoted_form(device) + " was not found by " + list.module +
         (names.empty() ? std::string(", which lists no device") : " (it has " + joined(names, ", ") + ")") +
         ": pick one with \"List devices\"";
}

}  // namespace

ObsConnection ConnectionChecks::obs_connection(const std::string& host, unsigned short port,
                                               const std::string& password) const {
  // Every other field keeps the configured OBS defaults.
  ObsConnection connection = limits_.obs;
  connection.host = host;
  connection.port = port;
  connection.password = password;
  return connection;
}

ObsSceneCheck ConnectionChecks::check_obs(const ObsConnection& connection) const {
  ObsSceneCheck found = check_obs_scene(connection);
  if (scene_checked_) scene_checked_(found);
  return found;
}

CreatedInputs ConnectionChecks::create_obs_inputs(const ObsConnection& connection, const std::string& scene) const {
  return create_missing_inputs(connection, scene);
}

std::string ConnectionChecks::test_scoring_service(const SettingsSection& section) const {
  try {
    // Reading the endpoint, connecting and disconnecting all fail into the same "SocketIO error"
    // answer.
    const SocketIoEndpoint endpoint = read_scoring_service_endpoint(section);
    SocketIoOptions options;
    options.open_timeout = limits_.scoring_open;
    options.session.handshake = limits_.scoring_handshake;
    SocketIoClient client(options);
    client.connect(endpoint);
    client.disconnect();
    return "Connected to SocketIO";
  } catch (const std::exception& e) {
    return "SocketIO error: " + text_form(e);
  }
}

std::string ConnectionChecks::test_voice(const SpeechSettings& settings) const {
  TrialLines lines;
  try {
    lines = speak_sample(settings);
  } catch (const std::exception& e) {
    return "Not spoken: " + text_form(e);
  }
  // A playback failure wins over every voice result, since nothing was heard.
  if (!lines.playback_failures.empty()) return "Not played: " + playback_failure(settings, lines.playback_failures);
  const std::size_t failures = lines.voice_failures.size();
  if (failures == 0) {
    if (settings.engine == LOCAL_ENGINE) return "Spoken by the local voice";
    return "Spoken by the online voice (" + settings.engine + ", " + settings.voice + ")";
  }
  // A single voice failure with a fallback set is read as the online voice failing and the
  // fallback speaking.
  if (failures == 1 && !settings.fallback.empty()) {
    return "Spoken by the fallback voice (" + settings.fallback +
           "): the online voice failed: " + lines.voice_failures.front();
  }
  return "Not spoken: " + joined(lines.voice_failures);
}

std::string ConnectionChecks::test_sound(const SpeechSettings& settings) const {
  // The local engine with no fallback takes online voices out of the trial, so only the sound
  // output is tested.
  SpeechSettings local = settings;
  local.engine = LOCAL_ENGINE;
  local.fallback = "";
  try {
    const TrialLines lines = speak_sample(local);
    if (!lines.voice_failures.empty()) return "Not played: " + joined(lines.voice_failures);
    if (!lines.playback_failures.empty()) return "Not played: " + playback_failure(settings, lines.playback_failures);
  } catch (const std::exception& e) {
    return "Not played: " + text_form(e);
  }
  const std::string device = settings.output.device.empty() ? "the default device" : settings.output.device;
  // With no module chosen, the answer names the platform's modules.
  const std::string module = settings.output.module.empty() ? platform_audio_modules() : settings.output.module;
  return "Played the sample on " + device + " (" + module + ")";
}

AudioDeviceList ConnectionChecks::sound_devices(const std::string& module) const { return list_audio_devices(module); }

std::string obs_failure_text(const std::exception& failure) {
  const std::string text = text_form(failure);
  const auto* obs = dynamic_cast<const ObsFailure*>(&failure);
  // Failures that are not from OBS keep their own text.
  if (obs == nullptr) return text;
  switch (obs->kind()) {
    case ObsFailureKind::password_refused:
      return "OBS refused the password: " + text;
    case ObsFailureKind::password_missing:
      return "OBS asks for a password: type it under Password (OBS shows it in Tools, WebSocket Server Settings)";
    case ObsFailureKind::unreachable:
      // OBS that answered and closed said why itself.
      if (text.rfind("OBS closed", 0) == 0) break;
      return text + ". Start OBS and turn on its WebSocket server (Tools, WebSocket Server Settings), or check the "
                    "host and port";
    // A timeout's text stands as it is.
    case ObsFailureKind::timed_out:
      break;
  }
  return text;
}

}  // namespace tamsel
