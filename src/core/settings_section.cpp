#include "core/settings_section.h"

#include <cstdint>
#include <limits>

#include "core/console.h"
#include "core/file_content.h"
#include "core/json_input.h"
#include "core/render.h"

namespace tamsel {

namespace {

void say_misfit(std::string_view key, const Json& value, const char* kind, const std::string& default_text) {
  console_line("Setting \"" + std::string(key) + "\" " + render(value) + " in " + SETTINGS_FILE + " is not " + kind +
               "; using " + default_text);
}

}  // namespace

Json read_settings_section(std::string_view key, const std::filesystem::path& file, unsigned ansi_code_page) {
  const std::optional<std::string> content = read_file_content(file);
  if (!content) return Json::object();
  std::string text;
  std::string error;
  const Json settings = hand_edited_text_to_utf8(*content, ansi_code_page, text, error) ? parse_json_or_discarded(text)
                                                                                        : Json(Json::value_t::discarded);
  if (!settings.is_object()) {
    console_line("Settings file " + file.string() + " does not hold a JSON object: the defaults for \"" +
                 std::string(key) + "\" are used");
    return Json::object();
  }
  return setting_object(settings, key);
}

Json setting_object(const Json& section, std::string_view key) {
  const auto found = section.find(std::string(key));
  if (found == section.end()) return Json::object();
  if (found->is_object()) return *found;
  say_misfit(key, *found, "an object", "the defaults");
  return Json::object();
}

std::string setting_text(const Json& section, std::string_view key, std::string_view fallback) {
  const auto found = section.find(std::string(key));
  if (found == section.end()) return std::string(fallback);
  if (found->is_string()) return found->get<std::string>();
  say_misfit(key, *found, "a text", quoted_form(fallback));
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
