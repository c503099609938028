#pragma once
// Optional top-level objects of the settings file ("obs", "speech",
// "scoringService", "pronunciations") that configure the program's peers,
// and the reading of their values.
#include <chrono>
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
// double such as 1e20 or 4455.0, a whole number beyond 64 bits).
std::optional<long long> whole_number(const Json& value);

// `value` as a TCP port, a whole number from 1 to 65535; none for any other.
std::optional<unsigned short> tcp_port(const Json& value);

// The longest time a setting may give, about 31 years: more than any wait
// means, and far from overflowing when it is added to a clock's nanoseconds.
inline constexpr long long MAX_SETTING_SECONDS = 1'000'000'000;
inline constexpr long long MAX_SETTING_MILLISECONDS = MAX_SETTING_SECONDS * 1000;

// Ports, times and flags share one policy: a missing key gives the default
// silently, and a value of another kind or out of its range gives the
// default with one console line, "{label} {value} in {file} is not {what};
// using {default}" ("is more than {limit} ..." for a time beyond the
// longest). `label` names the setting as its owner says it ("OBS port",
// "Speech time-out replyTimeoutMs"); empty, it is Setting "{key}".

// section[key] as a TCP port.
unsigned short setting_port(const SettingsSection& section, std::string_view key, unsigned short fallback,
                            std::string_view label = {});

// section[key] as a positive number of milliseconds, at most MAX_SETTING_MILLISECONDS.
std::chrono::milliseconds setting_milliseconds(const SettingsSection& section, std::string_view key,
                                               std::chrono::milliseconds fallback, std::string_view label = {});

// section[key] as a number of seconds from 0 to MAX_SETTING_SECONDS.
std::chrono::seconds setting_seconds(const SettingsSection& section, std::string_view key,
                                     std::chrono::seconds fallback, std::string_view label = {});

// section[key] as true or false.
bool setting_flag(const SettingsSection& section, std::string_view key, bool fallback, std::string_view label = {});

}  // namespace tamsel
