/*
 * Turns one settings reading into program settings and records a fault when a file exists but
 * cannot be used; read prints that fault once.
 */
#include "core/program_settings.h"

#include <utility>

#include "core/console.h"

namespace tamsel {

ProgramSettings::ProgramSettings(SettingsDocument document) : document_(std::move(document)) {
  // A missing file is not a fault; every other reading without an object is one.
  if (document_.reading() != SettingsDocument::Reading::missing && !document_.holds_object()) {
    fault_ = "Settings file " + document_.file_name() + " " + document_.problem() +
             ": the OBS, speech, scoring-service and pronunciation settings take their defaults";
  }
}

ProgramSettings ProgramSettings::read(const std::filesystem::path& file, unsigned ansi_code_page) {
  ProgramSettings settings(SettingsDocument::read(file, ansi_code_page));
  if (!settings.fault_.empty()) console_line(settings.fault_);
  return settings;
}

}  // namespace tamsel
