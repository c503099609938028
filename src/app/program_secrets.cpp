#include "app/program_secrets.h"

#include <cstdlib>

#include "core/console.h"

namespace tamsel {

namespace {

Secret read_secret(const SecretKind& kind, const CredentialStore& store, std::string& store_unavailable) {
  Secret secret;
  if (from_environment(kind, secret) || !store_unavailable.empty()) return secret;
  const StoreAnswer answer = store.read_waiting(kind.store_key);
  if (answer.kind == StoreAnswer::Kind::found) {
    secret = {answer.value, SecretSource::credential_store};
  } else if (answer.kind == StoreAnswer::Kind::unavailable) {
    store_unavailable = answer.error.empty() ? "no reason given" : answer.error;
  }
  return secret;
}

}  // namespace

bool from_environment(const SecretKind& kind, Secret& secret) {
  const char* value = std::getenv(kind.variable);
  if (value == nullptr) return false;
  secret = {value, SecretSource::environment};
  return true;
}

std::string secret_source_line(const SecretKind& kind, const Secret& secret) {
  const std::string line = "The " + std::string(kind.name) + " comes from ";
  switch (secret.source) {
    case SecretSource::environment:
      return line + kind.variable;
    case SecretSource::credential_store:
      return line + "the system's credential store";
    case SecretSource::this_run:
      return line + "the Connections dialog, for this run only";
    case SecretSource::none:
      break;
  }
  return "No " + std::string(kind.name) + " is set";
}

ProgramSecrets read_program_secrets(const CredentialStore& store) {
  ProgramSecrets secrets;
  secrets.obs_password = read_secret(OBS_PASSWORD_SECRET, store, secrets.store_unavailable);
  secrets.speech_key = read_secret(SPEECH_KEY_SECRET, store, secrets.store_unavailable);
  if (!secrets.store_unavailable.empty()) {
    console_line("No credential store answers (" + secrets.store_unavailable +
                 "): a password typed in Connections is kept for this run only");
  }
  for (const auto& [kind, secret] : {std::pair{OBS_PASSWORD_SECRET, secrets.obs_password},
                                     std::pair{SPEECH_KEY_SECRET, secrets.speech_key}}) {
    if (secret.source != SecretSource::none) console_line(secret_source_line(kind, secret));
  }
  return secrets;
}

ObsConnection obs_connection_with(const ProgramSettings& settings, const ProgramSecrets& secrets) {
  ObsConnection connection = read_obs_connection(settings);
  connection.password = secrets.obs_password.value;
  return connection;
}

SpeechSettings speech_settings_with(const ProgramSettings& settings, const ProgramSecrets& secrets) {
  SpeechSettings speech = read_speech_settings(settings);
  speech.cloud.key = secrets.speech_key.value;
  return speech;
}

}  // namespace tamsel
