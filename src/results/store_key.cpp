#include "results/store_key.h"

#include "core/render.h"

namespace tamsel {

std::optional<std::string> store_key(const Json& value) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return std::nullopt;
  return text_form(value);
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace tamsel
