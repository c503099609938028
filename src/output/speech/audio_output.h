#pragma once
// Where the sound goes: an out123 module list and a device of that module.
#include <string>

namespace tamsel {

struct AudioOutput {
  // Empty: this platform's usual modules. out123's own default list is never
  // used, since one of its modules can hang for ever.
  std::string module;
  // Empty: the module's default device. For the "wav" module, the file to write.
  std::string device;
};

}  // namespace tamsel
