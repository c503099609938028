/*
 * Reads a file whole, in binary mode, so its line ends and encoding come back unchanged.
 */
#include "core/file_content.h"

#include <fstream>
#include <iterator>

namespace tamsel {

std::optional<std::string> read_file_content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is expected; only bad() counts as a failed read.
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace tamsel
