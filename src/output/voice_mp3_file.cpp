/*
 * Writes a finished MP3 buffer to disk, replacing any existing file.
 */
#include "output/voice_mp3_file.h"

#include <fstream>
#include <stdexcept>

namespace tamsel {

void write_mp3_file(const std::filesystem::path& mp3_path, std::string_view audio) {
  std::ofstream out(mp3_path, std::ios::binary | std::ios::trunc);
  out.write(audio.data(), static_cast<std::streamsize>(audio.size()));
  // Closing first lets a failed final flush show up in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write the announcement file " + mp3_path.string());
}

}  // namespace tamsel
