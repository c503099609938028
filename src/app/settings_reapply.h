#pragma once
// When the settings file has been read again (Re-init, the Connections
// dialog's OK), each object that changed since the owners took theirs goes to
// its owner, with one log line, and the others are left alone (a peer's
// connection is not dropped for nothing).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/program_settings.h"

namespace tamsel {

class SettingsReapply {
 public:
  using Owner = std::function<void(const ProgramSettings& settings)>;
  using Log = std::function<void(const std::string& line)>;

  // `in_use`: the settings the owners were given at start-up.
  SettingsReapply(const ProgramSettings& in_use, Log log);

  // `owner` takes the section `key` when it changes; `takes_effect` ends its
  // log line ("from the next sentence", "from the next Start Listening").
  void add_owner(std::string key, std::string takes_effect, Owner owner);

  // Hands every changed section to its owner. An owner that throws keeps
  // what it had; its line says why, and the next Re-init tries again. A file
  // that is missing or cannot be used hands nothing on: every owner keeps
  // what it has, with one line saying so.
  // Returns the keys of the sections handed on.
  std::vector<std::string> reapply(const ProgramSettings& settings);

  // Hands the section `key` to its owner although the file did not change
  // it (a secret that goes with it changed): one line saying that `what`
  // changed, as reapply says it. Nothing when no owner takes `key`.
  void hand_on(const std::string& key, const ProgramSettings& settings, const std::string& what);

 private:
  struct Section {
    std::string key;
    std::string takes_effect;
    Owner owner;
    Json in_use;
  };

  // Why nothing of `settings` is handed on.
  std::string kept_line(const ProgramSettings& settings) const;

  // Runs the owner; its line begins with `name`.
  bool hand(Section& section, const ProgramSettings& settings, const std::string& name, const char* verb);

  ProgramSettings start_;
  Log log_;
  std::vector<Section> sections_;
};

class EventSettingsActions;

// The Re-init button: Save, then the settings file read again once, every
// changed section to its owner first and then the events of that reading, so
// that Re-init's own event text goes to the OBS that the file names now.
// Returns the settings it read.
ProgramSettings re_init_program(SettingsReapply& reapply, EventSettingsActions& events,
                                const std::filesystem::path& settings_file);

}  // namespace tamsel
