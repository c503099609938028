#pragma once
// The program's objects of the settings file ("obs", "speech",
// "scoringService", "pronunciations", "diagnostics"), from one reading of it
// at start-up and again at Re-init; each owner gets its section from it.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/platform_encoding.h"
#include "core/settings_document.h"
#include "core/settings_section.h"

namespace tamsel {

class ProgramSettings {
 public:
  // No file: every section empty, every setting its default.
  ProgramSettings() = default;

  // The objects of a document read already, silently.
  explicit ProgramSettings(SettingsDocument document);

  // Reads `file` as start-up does. A missing file gives the defaults
  // silently; one that is not text, not valid JSON, nests too deep or holds
  // no object gives them with one console line naming the file, so that a
  // broken file is not mistaken for a missing setting. A file that is not
  // UTF-8 is read as text of `ansi_code_page` (see hand_edited_text_to_utf8).
  static ProgramSettings read(const std::filesystem::path& file = SETTINGS_FILE,
                              unsigned ansi_code_page = system_ansi_code_page());

  // The object under `key`; an empty one when the key is missing or names
  // something else than an object (said on the console).
  SettingsSection section(std::string_view key) const { return document_.section(key); }

  const std::filesystem::path& file() const { return document_.file(); }

  // The reading these settings come from, the events included.
  const SettingsDocument& document() const { return document_; }

  // A file was there and held an object. Without one, no setting chooses an
  // online service: the voice is the local one until a file names another.
  bool usable() const { return document_.holds_object(); }

  // Why the file that is there cannot be used; "" when it can or is missing.
  const std::string& fault() const { return fault_; }

 private:
  SettingsDocument document_;
  std::string fault_;
};

}  // namespace tamsel
