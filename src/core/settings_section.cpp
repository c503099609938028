#include "core/settings_section.h"

#include <cstdint>
#include <limits>

#include "core/console.h"
#include "core/render.h"

namespace tamsel {

namespace {

void say_misfit(const SettingsSection& section, std::string_view key, const Json& value, const char* kind,
                const std::string& default_text) {
  console_line("Setting \"" + std::string(key) + "\" " + render(value) + " in " + section.file + " is not " + kind +
               "; using " + default_text);
}

}  // namespace

SettingsSection setting_object(const SettingsSection& section, std::string_view key) {
  SettingsSection inner{Json::object(), section.file};
  const auto found = section.values.find(std::string(key));
  if (found == section.values.end()) return inner;
  if (found->is_object()) {
    inner.values = *found;
  } else {
    say_misfit(section, key, *found, "an object", "the defaults");
  }
  return inner;
}

std::string setting_text(const SettingsSection& section, std::string_view key, std::string_view fallback) {
  const auto found = section.values.find(std::string(key));
  if (found == section.values.end()) return std::string(fallback);
  if (found->is_string()) return found->get<std::string>();
  say_misfit(section, key, *found, "a text", quoted_form(fallback));
  return std::string(fallback);
}

std::optional<long long> whole_number(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
    return std::nullopt;
  }
  return value.get<long long>();
}

}  // namespace tamsel
