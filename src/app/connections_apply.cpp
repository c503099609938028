#include "app/connections_apply.h"

#include <algorithm>

#include "core/settings_document.h"
#include "core/render.h"

namespace tamsel {

namespace {

// Puts `value` in use and keeps it in the store; while the store has not
// said it kept it, or when it cannot, it counts as typed for this run.
void use_secret(const SecretKind& kind, Secret& secret, const std::string& value, const ConnectionsApplyPorts& ports) {
  secret = {value, SecretSource::this_run};
  if (!ports.secrets.store_unavailable.empty()) {
    ports.log(secret_source_line(kind, secret));
    return;
  }
  ports.store.write(kind.store_key, value, [kind, &secret, value, log = ports.log](const StoreAnswer& answer) {
    // A later change may have replaced it meanwhile.
    if (secret.value != value) return;
    if (answer.kind == StoreAnswer::Kind::found) {
      secret.source = SecretSource::credential_store;
    } else {
      log("The " + std::string(kind.name) + " could not be kept in the system's credential store (" + answer.error +
          "): it is used for this run only");
    }
    log(secret_source_line(kind, secret));
  });
}

}  // namespace

std::optional<std::string> apply_connections(const ConnectionsChange& change, const ConnectionsApplyPorts& ports) {
  if (!change.sections.empty()) {
    try {
      save_settings_edits(ports.settings_file, change.sections);
    } catch (const std::exception& failure) {
      return text_form(failure);
    }
  }
  const ProgramSettings settings = ProgramSettings::read(ports.settings_file);
  if (ports.read_again) ports.read_again(settings);
  if (change.obs_password) use_secret(OBS_PASSWORD_SECRET, ports.secrets.obs_password, *change.obs_password, ports);
  if (change.speech_key) use_secret(SPEECH_KEY_SECRET, ports.secrets.speech_key, *change.speech_key, ports);

  const std::vector<std::string> handed = ports.reapply.reapply(settings);
  const auto handed_on = [&handed](const char* key) { return std::ranges::find(handed, key) != handed.end(); };
  if (change.obs_password && !handed_on("obs")) ports.reapply.hand_on("obs", settings, "The OBS password");
  if (change.speech_key && !handed_on("speech")) ports.reapply.hand_on("speech", settings, "The cloud speech key");
  return std::nullopt;
}

}  // namespace tamsel
