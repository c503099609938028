#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tamsel {

// The whole content of the file at `path`, byte for byte; none when it cannot be opened or read.
std::optional<std::string> read_file_content(const std::filesystem::path& path);

}  // namespace tamsel
