#pragma once
// The two secrets of the program, the OBS password and the cloud speech key,
// and where each comes from: its environment variable, when set, wins; then
// the system's credential store; then what was typed in the Connections
// dialog for this run only. They are handed to their owners with the
// settings and never logged, printed or written into the settings file.
#include <functional>
#include <memory>
#include <string>

#include "app/credential_store.h"
#include "core/program_settings.h"
#include "output/obs/obs_connection.h"
#include "output/speech/voice_settings.h"

namespace tamsel {

enum class SecretSource { none, environment, credential_store, this_run };

struct Secret {
  std::string value;
  SecretSource source = SecretSource::none;
};

struct SecretKind {
  // The entry's key in the credential store.
  const char* store_key;
  const char* variable;
  // "OBS password", "cloud speech key".
  const char* name;
};

inline constexpr SecretKind OBS_PASSWORD_SECRET{"obs-password", OBS_PASSWORD_VARIABLE, "OBS password"};
inline constexpr SecretKind SPEECH_KEY_SECRET{"speech-key", SPEECH_KEY_VARIABLE, "cloud speech key"};

struct ProgramSecrets {
  Secret obs_password;
  Secret speech_key;
  // Empty while the credential store answers; otherwise why it does not.
  std::string store_unavailable;
};

// The secret's environment variable, when set (an empty value counts as set).
bool from_environment(const SecretKind& kind, Secret& secret);

// Reads both secrets at start-up into `secrets` without waiting for the
// store (the window and the relay go on meanwhile): those that a variable
// sets at once, the others from the store, which is asked for them both at
// once. `known` runs when every answer is in (or the store gave up), on the
// window thread, at once when no answer is needed; before it, `log` gets one
// line for each secret in use saying where it comes from, and one when no
// credential store answers. A secret typed in the Connections dialog before
// the store answered stays. `secrets` must outlive the answers.
void read_program_secrets(const CredentialStore& store, ProgramSecrets& secrets,
                          std::function<void(const std::string& line)> log, std::function<void()> known);

// "The OBS password comes from TAMSEL_OBS_PASSWORD": the line for a secret in use.
std::string secret_source_line(const SecretKind& kind, const Secret& secret);

// The settings' OBS connection and speech settings with the secrets in use.
ObsConnection obs_connection_with(const ProgramSettings& settings, const ProgramSecrets& secrets);
SpeechSettings speech_settings_with(const ProgramSettings& settings, const ProgramSecrets& secrets);

}  // namespace tamsel
