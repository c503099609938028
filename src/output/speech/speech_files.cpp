/*
 * Builds unique announcement paths and remembers the previous announcement's file, deleting it
 * when the next one is rotated in.
 */
#include "output/speech/speech_files.h"

#include "core/render.h"
#include "output/speech/speech_uuid.h"

namespace tamsel {

std::filesystem::path new_announcement_path(const std::filesystem::path& directory) {
  return directory / (ANNOUNCEMENT_FILE_PREFIX + uuid4_hex() + ANNOUNCEMENT_FILE_SUFFIX);
}

void PreviousFile::rotate(const std::filesystem::path& played) {
  const std::lock_guard lock(mutex_);
  if (previous_file_) {
    try {
      if (std::filesystem::exists(*previous_file_)) std::filesystem::remove(*previous_file_);
    } catch (const std::exception& failure) {
      log_("Failed to delete previous file: " + text_form(failure));
    }
  }
  // The new path replaces the old one even when the deletion failed, so a file that could not be
  // deleted is no longer remembered.
  previous_file_ = played;
}

}  // namespace tamsel
