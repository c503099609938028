#pragma once
// Optional top-level objects of the settings file ("obs", "speech",
// "scoringService", "pronunciations") that configure the program's peers,
// and the reading of their values.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tamsel {

inline constexpr const char* SETTINGS_FILE = "tamselSettings.json";

// One object of the settings file and the name of the file it came from, so
// that a line about one of its values names the file the operator edits.
struct SettingsSection {
  Json values = Json::object();
  std::string file = SETTINGS_FILE;
};

// A value of the wrong kind is said on the console, naming the key, the value,
// the file and the default used instead; a missing key gives the default
// silently.

// section[key] as an object, or an empty one.
SettingsSection setting_object(const SettingsSection& section, std::string_view key);

// section[key] as text, or `fallback`.
std::string setting_text(const SettingsSection& section, std::string_view key, std::string_view fallback);

// `value` as a whole number of 64 bits; none for any other value (a text, a
// double such as 1e20 or 4455.0, a whole number beyond 64 bits). A number
// setting checks its range with it and says a misfit in a line of its own.
std::optional<long long> whole_number(const Json& value);

}  // namespace tamsel
