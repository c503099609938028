#include "core/settings_section.h"

#include "core/console.h"
#include "core/file_content.h"

namespace tamsel {

Json read_settings_section(std::string_view key, const std::filesystem::path& file, unsigned ansi_code_page) {
  const std::optional<std::string> content = read_file_content(file);
  if (!content) return Json::object();
  std::string text;
  std::string error;
  const Json settings =
      hand_edited_text_to_utf8(*content, ansi_code_page, text, error) ? Json::parse(text, nullptr, false) : Json();
  if (!settings.is_object()) {
    console_line("Settings file " + file.string() + " does not hold a JSON object: the defaults for \"" +
                 std::string(key) + "\" are used");
    return Json::object();
  }
  const auto found = settings.find(std::string(key));
  if (found == settings.end() || !found->is_object()) return Json::object();
  return *found;
}

std::string setting_text(const Json& section, std::string_view key, std::string_view fallback) {
  const auto found = section.find(std::string(key));
  if (found == section.end() || !found->is_string()) return std::string(fallback);
  return found->get<std::string>();
}

long long setting_number(const Json& section, std::string_view key, long long fallback) {
  const auto found = section.find(std::string(key));
  if (found == section.end() || !found->is_number_integer()) return fallback;
  return found->get<long long>();
}

}  // namespace tamsel
