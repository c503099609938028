#include "core/settings_section.h"

#include <fstream>
#include <sstream>

#include "core/console.h"

namespace tamsel {

Json read_settings_section(std::string_view key, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Json::object();
  std::ostringstream content;
  content << in.rdbuf();
  const Json settings = Json::parse(content.str(), nullptr, false);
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
