/*
 * Asks libout123 for the devices of an output module list and copies them into an AudioDeviceList,
 * freeing the library's string lists before returning.
 */
#include "output/speech/audio_devices.h"

#include <cstdlib>
#include <memory>
#include <out123.h>
#include <stdexcept>

#include "output/speech/audio_player.h"

namespace tamsel {

namespace {

struct DeleteOutput {
  void operator()(out123_handle* output) const { out123_del(output); }
};

}  // namespace

AudioDeviceList list_audio_devices(const std::string& module) {
  const std::string modules = module.empty() ? platform_audio_modules() : module;
  // The deleter frees the handle on every exit, including each throw below.
  const std::unique_ptr<out123_handle, DeleteOutput> output(out123_new());
  if (!output) throw std::runtime_error("out123 could not start");
  // Stops out123 from printing its own messages; failures reach the caller only through the
  // exception.
  out123_param_int(output.get(), OUT123_FLAGS, OUT123_QUIET);
  char** names = nullptr;
  char** descriptions = nullptr;
  char* active = nullptr;
  const int count = out123_devices(output.get(), modules.c_str(), &names, &descriptions, &active);
  if (count < 0) {
    // Modules that cannot enumerate devices get a hint to type the name; any other negative count
    // uses out123's own error text.
    const std::string why = count == OUT123_NOT_SUPPORTED ? "it cannot list its devices: type the device's name"
                                                          : out123_strerror(output.get());
    throw std::runtime_error("Output module " + modules + ": " + why);
  }
  AudioDeviceList list;
  // Left empty when out123 names no active module.
  if (active != nullptr) list.module = active;
  for (int i = 0; i < count; ++i) {
    // Null names or descriptions become empty strings, and a missing description array gives every
    // device an empty description.
    list.devices.push_back({names[i] != nullptr ? names[i] : "",
                            descriptions != nullptr && descriptions[i] != nullptr ? descriptions[i] : ""});
  }
  // The lists go back through out123's own free function, and the active module's name through
  // std::free.
  out123_stringlists_free(names, descriptions, count);
  std::free(active);
  return list;
}

}  // namespace tamsel
