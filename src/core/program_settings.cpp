#include "core/program_settings.h"

#include <optional>
#include <string>

#include "core/console.h"
#include "core/file_content.h"
#include "core/json_input.h"
#include "core/path_text.h"

namespace tamsel {

ProgramSettings ProgramSettings::read(const std::filesystem::path& file, unsigned ansi_code_page) {
  ProgramSettings settings;
  settings.file_ = file;
  const std::optional<std::string> content = read_file_content(file);
  if (!content) return settings;
  std::string text;
  std::string error;
  const Json document = hand_edited_text_to_utf8(*content, ansi_code_page, text, error) ? parse_json_or_discarded(text)
                                                                                        : Json(Json::value_t::discarded);
  if (document.is_object()) {
    settings.document_ = document;
    settings.usable_ = true;
  } else {
    settings.fault_ = "Settings file " + path_text(file) +
                      " does not hold a JSON object: the OBS, speech, scoring-service and pronunciation settings "
                      "take their defaults";
    console_line(settings.fault_);
  }
  return settings;
}

SettingsSection ProgramSettings::section(std::string_view key) const {
  return setting_object(SettingsSection{document_, path_text(file_)}, key);
}

}  // namespace tamsel
