/*
 * Converts by copying bytes between std::string and std::u8string, whose units hold the same UTF-8
 * values.
 */
#include "core/path_text.h"

namespace tamsel {

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace tamsel
