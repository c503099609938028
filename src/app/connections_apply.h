#pragma once
// What OK in the Connections dialog does with its change: the changed keys
// are set in the settings file as it is at OK, in one atomic replacement
// (every other key stays, in its place; a file that is gone, unusable or
// read-only is left as it is and nothing changes), the file is read again
// and each changed object goes to its owner as at Re-init, with one log line
// each; a secret typed anew is used at once and kept in the credential store.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/connections_dialog.h"
#include "app/credential_store.h"
#include "app/program_secrets.h"
#include "app/settings_reapply.h"

namespace tamsel {

struct ConnectionsApplyPorts {
  std::filesystem::path settings_file;
  SettingsReapply& reapply;
  // The secrets in use; lives as long as the program.
  ProgramSecrets& secrets;
  const CredentialStore& store;
  std::function<void(const std::string& line)> log;
  // The settings as read after the write, for the next opening of the dialog.
  std::function<void(const ProgramSettings& settings)> read_again;
};

// Nothing when the change is in use; otherwise why the file could not be
// written (then nothing changed). Window thread.
std::optional<std::string> apply_connections(const ConnectionsChange& change, const ConnectionsApplyPorts& ports);

}  // namespace tamsel
