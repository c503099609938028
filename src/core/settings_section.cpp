/*
 * Reads typed values out of one settings object. Each reader gives its default silently when the
 * key is missing, and gives it with one console line when the value is of the wrong kind or out of
 * range. label_of, say_replaced and say_misfit build that line, and bounded_setting carries the
 * range check that both time readers share. whole_number and tcp_port are plain conversions with
 * no console output, and the port reader and the range check build on them. Nothing is shared
 * between calls; each call looks its key up afresh.
 */
#include "core/settings_section.h"

#include <cstdint>
#include <limits>

#include "core/console.h"
#include "core/render.h"

namespace tamsel {

namespace {

// A caller's label wins; with an empty one the key "port" is shown as Setting "port".
std::string label_of(std::string_view key, std::string_view label) {
  return label.empty() ? "Setting \"" + std::string(key) + "\"" : std::string(label);
}

// One line for a value replaced by its default: "{label} {value} in {file} {why}; using {default}".
void say_replaced(const SettingsSection& section, const std::string& label, const Json& value, const std::string& why,
                  const std::string& default_text) {
  console_line(label + " " + render(value) + " in " + section.file + " " + why + "; using " + default_text);
}

// The label is always built from the key alone, because the object and text readers that use this
// take no label of their own.
void say_misfit(const SettingsSection& section, std::string_view key, const Json& value, const char* kind,
                const std::string& default_text) {
  say_replaced(section, label_of(key, {}), value, std::string("is not ") + kind, default_text);
}

// A whole number of section[key] from `least` to `most`, or `fallback` with
// its line; `unit` ends the line of a number beyond `most`.
long long bounded_setting(const SettingsSection& section, std::string_view key, long long fallback, long long least,
                          long long most, const char* what, const char* unit, std::string_view label) {
  // The fallback is returned as it is and is never range-checked; only a value found in the file
  // is.
  const auto found = section.values.find(std::string(key));
  if (found == section.values.end()) return fallback;
  const std::optional<long long> value = whole_number(*found);
  // The upper bound is tested first so that an over-large whole number gets the "is more than"
  // line. For milliseconds, 2000000000000 gives "is more than 1000000000000 milliseconds".
  if (value && *value > most) {
    say_replaced(section, label_of(key, label), *found,
                 "is more than " + text_form(Json(most)) + " " + unit, text_form(Json(fallback)));
    return fallback;
  }
  if (value && *value >= least) return *value;
  // Reached for anything that is not a whole number (a text, or 1500.0 as a double) and for one
  // below `least`. For milliseconds, 0 gives "is not a positive number of milliseconds".
  say_replaced(section, label_of(key, label), *found, std::string("is not ") + what, text_form(Json(fallback)));
  return fallback;
}

}  // namespace

SettingsSection setting_object(const SettingsSection& section, std::string_view key) {
  // The inner section keeps the outer file's name, so lines about nested keys still name the file
  // the operator edits.
  SettingsSection inner{Json::object(), section.file};
  const auto found = section.values.find(std::string(key));
  if (found == section.values.end()) return inner;
  if (found->is_object()) {
    inner.values = *found;
  } else {
    // A value that is not an object gives an empty section and one line ending "using the
    // defaults"; every key read from it then falls back silently.
    say_misfit(section, key, *found, "an object", "the defaults");
  }
  return inner;
}

std::string setting_text(const SettingsSection& section, std::string_view key, std::string_view fallback) {
  const auto found = section.values.find(std::string(key));
  if (found == section.values.end()) return std::string(fallback);
  if (found->is_string()) return found->get<std::string>();
  // The default is shown quoted here, so an empty fallback still shows up in the line.
  say_misfit(section, key, *found, "a text", quoted_form(fallback));
  return std::string(fallback);
}

std::optional<long long> whole_number(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  // A JSON integer can hold an unsigned value above the signed 64-bit maximum, such as
  // 18446744073709551615; it is refused rather than wrapped to a negative number.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
    return std::nullopt;
  }
  return value.get<long long>();
}

std::optional<unsigned short> tcp_port(const Json& value) {
  const std::optional<long long> number = whole_number(value);
  // Port 0 and anything from 65536 up are refused, as are negatives, so the cast below never
  // truncates.
  if (!number || *number < 1 || *number > std::numeric_limits<unsigned short>::max()) return std::nullopt;
  return static_cast<unsigned short>(*number);
}

unsigned short setting_port(const SettingsSection& section, std::string_view key, unsigned short fallback,
                            std::string_view label) {
  const auto found = section.values.find(std::string(key));
  if (found == section.values.end()) return fallback;
  if (const std::optional<unsigned short> port = tcp_port(*found)) return *port;
  say_replaced(section, label_of(key, label), *found, "is not a TCP port", text_form(Json(fallback)));
  return fallback;
}

std::chrono::milliseconds setting_milliseconds(const SettingsSection& section, std::string_view key,
                                               std::chrono::milliseconds fallback, std::string_view label) {
  // The lower bound of 1 refuses a zero or negative wait in milliseconds.
  return std::chrono::milliseconds(bounded_setting(section, key, fallback.count(), 1, MAX_SETTING_MILLISECONDS,
                                                   "a positive number of milliseconds", "milliseconds", label));
}

std::chrono::seconds setting_seconds(const SettingsSection& section, std::string_view key,
                                     std::chrono::seconds fallback, std::string_view label) {
  // Unlike milliseconds, zero seconds is accepted.
  return std::chrono::seconds(
      bounded_setting(section, key, fallback.count(), 0, MAX_SETTING_SECONDS, "a number of seconds", "seconds", label));
}

bool setting_flag(const SettingsSection& section, std::string_view key, bool fallback, std::string_view label) {
  const auto found = section.values.find(std::string(key));
  if (found == section.values.end()) return fallback;
  // Only a JSON boolean counts; the text "true" and the number 1 both fall back.
  if (found->is_boolean()) return found->get<bool>();
  say_replaced(section, label_of(key, label), *found, "is not true or false", text_form(Json(fallback)));
  return fallback;
}

}  // namespace tamsel
