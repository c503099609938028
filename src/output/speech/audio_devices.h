#pragma once
// The sound devices that an out123 output module can name on this machine,
// so the operator can pick where the announcer's voice goes (a virtual cable
// that OBS captures, for instance) instead of typing its name.
#include <string>
#include <vector>

namespace tamsel {

struct AudioDevice {
  // What the "device" setting takes.
  std::string name;
  // The module's own words for it; may be empty.
  std::string description;
};

struct AudioDeviceList {
  // The module that answered (the first of a list that loads).
  std::string module;
  std::vector<AudioDevice> devices;
};

// The devices of `module` (a module list such as "pulse,alsa"; empty: this
// platform's usual modules). Throws std::runtime_error when no module of the
// list loads or the module cannot list its devices (then the operator types
// the name).
AudioDeviceList list_audio_devices(const std::string& module);

}  // namespace tamsel
