#pragma once
// Optional top-level objects of the settings file ("obs", "speech",
// "scoringService") that configure the program's peers.
#include <filesystem>
#include <string_view>

#include "core/json.h"
#include "core/platform_encoding.h"

namespace tamsel {

inline constexpr const char* SETTINGS_FILE = "tamselSettings.json";

// The object under `key` in the settings file; an empty object when the file,
// the key or an object under it is missing, or the file is not valid JSON
// (that last one also said on the console, so a broken file is not mistaken
// for a missing setting). A file that is not UTF-8 is read as text of
// `ansi_code_page` (see hand_edited_text_to_utf8).
Json read_settings_section(std::string_view key, const std::filesystem::path& file = SETTINGS_FILE,
                           unsigned ansi_code_page = system_ansi_code_page());

// section[key] as text, or `fallback` when missing or not a text.
std::string setting_text(const Json& section, std::string_view key, std::string_view fallback);

// section[key] as a whole number, or `fallback` when missing or not a whole number.
long long setting_number(const Json& section, std::string_view key, long long fallback);

}  // namespace tamsel
