#pragma once
#include <filesystem>
#include <string_view>

namespace tamsel {

// Writes an engine's finished MP3 audio to `mp3_path` in one go; throws
// with a description when the file cannot be written whole.
void write_mp3_file(const std::filesystem::path& mp3_path, std::string_view audio);

}  // namespace tamsel
