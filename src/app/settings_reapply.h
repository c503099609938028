#pragma once
// Re-init reads the settings file again; each section that changed since it
// was last read goes to its owner, with one log line, and the others are left
// alone (a peer's connection is not dropped for nothing).
#include <functional>
#include <map>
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
  // what it had; its line says why, and the next Re-init tries again.
  void reapply(const ProgramSettings& settings);

 private:
  struct Section {
    std::string key;
    std::string takes_effect;
    Owner owner;
    Json in_use;
  };

  ProgramSettings start_;
  Log log_;
  std::vector<Section> sections_;
};

}  // namespace tamsel
