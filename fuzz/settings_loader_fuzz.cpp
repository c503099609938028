// Any settings file: the event entries and the peers' sections are read
// without a crash or a sanitizer finding, and whatever is read renders and
// copies safely (the walks that a loaded value meets later).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "Toskar/utilities/event_config_map.h"
#include "core/render.h"
#include "core/program_settings.h"

namespace {

const std::filesystem::path& settings_file() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("settings_loader_fuzz-" + std::to_string(getpid()) + ".json");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cout.setstate(std::ios::badbit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(settings_file().c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;

  const tamsel::EventConfigMap map = tamsel::load_event_config_map(settings_file());
  for (const auto& [key, entry] : map) {
    (void)tamsel::render_event_key(key);
    const tamsel::Json copy = entry;
    (void)tamsel::render(copy);
  }
  const tamsel::ProgramSettings settings = tamsel::ProgramSettings::read(settings_file());
  for (const char* key : {"obs", "speech", "scoringService", "pronunciations"}) {
    const tamsel::SettingsSection section = settings.section(key);
    (void)tamsel::setting_text(section, "host", "127.0.0.1");
    if (const auto port = section.values.find("port"); port != section.values.end()) (void)tamsel::whole_number(*port);
    (void)tamsel::setting_object(section, "output");
  }
  return 0;
}
