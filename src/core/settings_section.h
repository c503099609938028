#pragma once
// Optional top-level objects of the settings file ("obs", "speech",
// "scoringService") that configure the program's peers.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/platform_encoding.h"

namespace tamsel {

inline constexpr const char* SETTINGS_FILE = "tamselSettings.json";

// The object under `key` in the settings file; an empty object when the file
// or the key is missing, the value under the key is not an object, or the file
// is not valid JSON or nests too deep. The last two are said on the console,
// so that a broken file or section is not mistaken for a missing setting. A
// file that is not UTF-8 is read as text of `ansi_code_page` (see
// hand_edited_text_to_utf8).
Json read_settings_section(std::string_view key, const std::filesystem::path& file = SETTINGS_FILE,
                           unsigned ansi_code_page = system_ansi_code_page());

// A value of the wrong kind is said on the console, naming the key, the value
// and the default used instead; a missing key gives the default silently.

// section[key] as an object, or an empty one.
Json setting_object(const Json& section, std::string_view key);

// section[key] as text, or `fallback`.
std::string setting_text(const Json& section, std::string_view key, std::string_view fallback);

// `value` as a whole number of 64 bits; none for any other value (a text, a
// double such as 1e20 or 4455.0, a whole number beyond 64 bits). A number
// setting checks its range with it and says a misfit in a line of its own.
std::optional<long long> whole_number(const Json& value);

}  // namespace tamsel
