/*
 * Resolves the OBS password and the cloud speech key. Each secret is taken from its environment
 * variable when that is set; the remaining ones are asked of the credential store, all at once and
 * asynchronously. A shared counter tracks the outstanding store answers, and the last answer runs
 * all_known. all_known logs why the store is unavailable, if it is, then where each secret in use
 * comes from, and then calls `known`. The obs_connection_with and speech_settings_with helpers
 * merge the resolved values into the settings read from the file.
 */
#include "app/program_secrets.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace tamsel {

bool from_environment(const SecretKind& kind, Secret& secret) {
  const char* value = std::getenv(kind.variable);
  // Only an unset variable returns false; a variable set to an empty string still counts as the
  // source.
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
  // A secret with source none reads "No OBS password is set", for example.
  return "No " + std::string(kind.name) + " is set";
}

void read_program_secrets(const CredentialStore& store, ProgramSecrets& secrets,
                          std::function<void(const std::string& line)> log, std::function<void()> known) {
  // secrets is captured by reference and log and known by copy, and each store callback keeps its
  // own copy of this lambda.
  const auto all_known = [&secrets, log, known] {
    if (!secrets.store_unavailable.empty()) {
      log("No credential store answers (" + secrets.store_unavailable +
          "): a password typed in Connections is kept for this run only");
    }
    for (const auto& [kind, secret] : {std::pair{OBS_PASSWORD_SECRET, secrets.obs_password},
                                       std::pair{SPEECH_KEY_SECRET, secrets.speech_key}}) {
      // Secrets that have no source are not logged.
      if (secret.source != SecretSource::none) log(secret_source_line(kind, secret));
    }
    known();
  };
  std::vector<std::pair<SecretKind, Secret*>> asked;
  for (const auto& [kind, secret] : {std::pair{OBS_PASSWORD_SECRET, &secrets.obs_password},
                                     std::pair{SPEECH_KEY_SECRET, &secrets.speech_key}}) {
    if (!from_environment(kind, *secret)) asked.emplace_back(kind, secret);
  }
  if (asked.empty()) {
    all_known();
    return;
  }
  // The counter is shared so it lives until the last callback. With both secrets asked it starts
  // at 2, and the second answer brings it to 0 and runs all_known.
  auto waiting = std::make_shared<std::size_t>(asked.size());
  for (const auto& [kind, secret] : asked) {
    store.read(kind.store_key, [&secrets, secret, waiting, all_known](const StoreAnswer& answer) {
      // A found value fills the secret only while it has no source, so a password typed in
      // Connections in the meantime is kept. Only the first unavailable reason is kept, and an
      // empty error becomes "no reason given".
      if (answer.kind == StoreAnswer::Kind::found && secret->source == SecretSource::none) {
        *secret = {answer.value, SecretSource::credential_store};
      } else if (answer.kind == StoreAnswer::Kind::unavailable && secrets.store_unavailable.empty()) {
        secrets.store_unavailable = answer.error.empty() ? "no reason given" : answer.error;
      }
      if (--*waiting == 0) all_known();
    });
  }
}

ObsConnection obs_connection_with(const ProgramSettings& settings, const ProgramSecrets& secrets) {
  ObsConnection connection = read_obs_connection(settings);
  // The secret's value always replaces the settings' password, and it is empty when no source set
  // it.
  connection.password = secrets.obs_password.value;
  return connection;
}

SpeechSettings speech_settings_with(const ProgramSettings& settings, const ProgramSecrets& secrets) {
  SpeechSettings speech = read_speech_settings(settings);
  speech.cloud.key = secrets.speech_key.value;
  return speech;
}

}  // namespace tamsel
