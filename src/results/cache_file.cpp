/*
 * Ties a store to one cache file per event. set_event_id trims the ID, refuses names that could
 * leave the working folder or that file systems reject, and only then sets the path, so an empty
 * path means the store works in memory. The read, save, existence and copy methods all act on that
 * path, so set_event_id comes first.
 */
#include "results/cache_file.h"

#include <stdexcept>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_content.h"
#include "core/text.h"
#include "core/cache_file_writer.h"
#include "core/utf8.h"

namespace tamsel {

namespace {

// Why `event_id` cannot start a file name in the working directory, or "".
// Refused are path separators, "..", drive prefixes and the characters that
// Windows file systems refuse; any other ID keeps its exact file name.
std::string unsafe_file_name_reason(std::string_view event_id) {
  // UTF-8 is checked first; bytes of multi-byte characters lie at 0x80 and above and pass the
  // tests below.
  if (find_invalid_utf8(event_id) != std::string_view::npos) return "it is not UTF-8 text";
  if (event_id.find("..") != std::string_view::npos) return "it holds \"..\"";
  for (const char c : event_id) {
    if (c == '/' || c == '\\') return "it holds a path separator";
    if (c == ':') return "it holds a drive or stream separator ':'";
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return std::string("file systems refuse the character ") + c;
    }
    // Without the cast those bytes are negative where char is signed and would count as control
    // characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "it holds a control character";
  }
  return "";
}

}  // namespace

CacheFile::CacheFile(std::string_view suffix) : suffix_(suffix) {}

bool CacheFile::set_event_id(const std::string& event_id, std::string& refusal) {
  // Clearing path_ first leaves an empty or refused ID without a file; refusal is only written for
  // a refused ID.
  event_id_ = trim_white_space(event_id);
  path_.clear();
  if (event_id_.empty()) return true;
  refusal = unsafe_file_name_reason(event_id_);
  if (!refusal.empty()) return false;
  path_ = path_from_text(event_id_ + suffix_);
  remove_stale_temporaries(path_);
  return true;
}

std::string CacheFile::name() const { return path_text(path_); }

bool CacheFile::exists() const {
  std::error_code error;
  return std::filesystem::exists(path_, error);
}

std::string CacheFile::read() const {
  std::optional<std::string> content = read_file_content(path_);
  if (!content) throw std::runtime_error("cannot open or read " + name());
  return std::move(*content);
}

bool CacheFile::save(const Json& db, std::string& error) const { return save_cache_file(path_, db, error); }

std::string CacheFile::describe_unreadable(const std::exception& failure) const { return failure.what() + keep_copy(); }

std::string CacheFile::keep_copy() const {
  std::filesystem::path copy = path_;
  copy += ".unreadable";
  std::error_code error;
  // Copies only a regular file, to "{path}.unreadable", replacing an earlier copy; any failure
  // yields "" and the console line just lacks the note.
  if (!std::filesystem::is_regular_file(path_, error) ||
      !std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing, error)) {
    return "";
  }
  return " (the file is kept as " + path_text(copy) + ")";
}

}  // namespace tamsel
