#pragma once
// The Test buttons of the Connections dialog: each tries one peer the way the
// announcer uses it and says in plain words what happened. Every check blocks
// its caller for a bounded time, so the dialog runs them on a thread of its
// own, never on the window thread.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/settings_section.h"
#include "output/speech/audio_devices.h"
#include "output/obs/obs_scene_check.h"
#include "output/speech/voice_settings.h"

namespace tamsel {

// How long each check may wait for its peer.
struct CheckLimits {
  // The OBS connection's time-outs (host, port and password are the dialog's).
  ObsConnection obs;
  // The scoring service's Test is bounded as the OBS Test is: its look-up,
  // connection and TLS and WebSocket handshakes together by the OBS
  // connection's and handshake's time-outs, then each Socket.IO handshake
  // by the handshake's.
  std::chrono::milliseconds scoring_open = obs.connect_timeout + obs.handshake_timeout;
  std::chrono::milliseconds scoring_handshake = obs.handshake_timeout;
};

inline constexpr const char* VOICE_SAMPLE =
    "This is the announcer. One skier is on the water, and the scores are in.";

class ConnectionChecks {
 public:
  // `scene_checked` is told what each OBS check found, on the check's thread.
  using SceneChecked = std::function<void(const ObsSceneCheck& found)>;
  explicit ConnectionChecks(CheckLimits limits = {}, SceneChecked scene_checked = {})
      : limits_(std::move(limits)), scene_checked_(std::move(scene_checked)) {}

  ObsConnection obs_connection(const std::string& host, unsigned short port, const std::string& password) const;
  // Throw ObsFailure.
  ObsSceneCheck check_obs(const ObsConnection& connection) const;
  CreatedInputs create_obs_inputs(const ObsConnection& connection, const std::string& scene) const;

  // One connection to the scoring service of `section`, then a disconnect:
  // "Connected to SocketIO" or "SocketIO error: {e}", as the status line says.
  std::string test_scoring_service(const SettingsSection& section) const;

  // Speaks VOICE_SAMPLE with the chosen voice and its fallback through the
  // chosen output, and says which voice spoke.
  std::string test_voice(const SpeechSettings& settings) const;
  // Plays VOICE_SAMPLE with the local voice through `settings.output`.
  std::string test_sound(const SpeechSettings& settings) const;

  // Throws std::runtime_error (see list_audio_devices).
  AudioDeviceList sound_devices(const std::string& module) const;

 private:
  CheckLimits limits_;
  SceneChecked scene_checked_;
};

// How a check's failure reads in the dialog: OBS's refusal of the password
// and its wish for one in plain words, naming the dialog's Password field;
// an OBS that cannot be reached with what to do about it; every other
// failure as it is described.
std::string obs_failure_text(const std::exception& failure);

}  // namespace tamsel
