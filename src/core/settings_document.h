#pragma once
// The settings file read once: its bytes repaired for the code page, parsed,
// and kept whole. Every reader of the file takes its part from one reading
// (the program's objects, the events), and a Save rewrites the whole
// document, so that every key the program does not touch stays in its place.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/platform_encoding.h"
#include "core/settings_section.h"

namespace tamsel {

class SettingsDocument {
 public:
  // How far the reading got; too_large: the file is not read at all.
  enum class Reading { missing, too_large, not_text, not_json, parsed };

  // A settings file holds a few kilobytes; one larger than this is refused
  // unread, so that a runaway file can neither hold the program for minutes
  // nor be rewritten larger still.
  static constexpr std::uintmax_t MAX_FILE_BYTES = std::uintmax_t{4} << 20;

  // No file read: missing.
  SettingsDocument() = default;

  // Reads `file`, silently; each reader words what it makes of a fault. A
  // file larger than MAX_FILE_BYTES is too large and not read. A
  // file that is not UTF-8 is read as text of `ansi_code_page` (see
  // hand_edited_text_to_utf8); JSON nested too deep counts as not JSON.
  // Temporary files that a killed writer left beside it go first.
  static SettingsDocument read(const std::filesystem::path& file = SETTINGS_FILE,
                               unsigned ansi_code_page = system_ansi_code_page());

  const std::filesystem::path& file() const { return file_; }
  // The file's name as the lines about it show it.
  std::string file_name() const;

  Reading reading() const { return reading_; }
  // The parsed value, of whatever kind; an empty object unless parsed.
  const Json& content() const { return content_; }
  // Why the content is too large, not text or not JSON: its size, the code
  // page's or the JSON reader's description; "" otherwise.
  const std::string& error() const { return error_; }

  bool holds_object() const { return reading_ == Reading::parsed && content_.is_object(); }

  // What keeps the file from being used, to follow its name in a line: "is
  // not there", "is larger than 4 MiB (52428800 bytes)" or "does not hold a
  // JSON object"; "" when it holds an object.
  std::string problem() const;

  // The top-level object `key`; an empty one when there is none (a value of
  // another kind is said on the console).
  SettingsSection section(std::string_view key) const;

  // The document for a Save to change and write back. Throws std::exception
  // with a description when the file is missing, is not text, is not JSON or
  // holds something else than an object.
  Json object_to_save() const;

 private:
  std::filesystem::path file_ = SETTINGS_FILE;
  Reading reading_ = Reading::missing;
  Json content_ = Json::object();
  std::string error_;
};

// Replaces `file` atomically with `document` in the program's JSON form.
// Throws with a description, leaving the file as it was, when it cannot or
// when the file is read-only (a replacement would drop that mark).
void write_settings_document(const std::filesystem::path& file, const Json& document);

// Puts `value` under the top-level `key` (an existing key keeps its place, a
// new one goes last) and replaces the file atomically. A missing file is
// created holding that key alone. Throws with a description, leaving the file
// as it was, when it holds something other than a JSON object or cannot be
// written.
void save_settings_section(const std::filesystem::path& file, std::string_view key, const Json& value,
                           unsigned ansi_code_page = system_ansi_code_page());

// The same for several top-level keys in one replacement of the file.
void save_settings_sections(const std::filesystem::path& file, const std::vector<std::pair<std::string, Json>>& sections,
                            unsigned ansi_code_page = system_ansi_code_page());

// Sets the keys of each edits object in the top-level object of its name as
// the file holds it now: a nested object sets its keys inside the object of
// its key, any other value replaces the value at its key. Every key the
// edits do not name stays as the file has it. Throws with a description,
// leaving the file as it was, when it is missing, holds no JSON object, is
// read-only or cannot be written.
void save_settings_edits(const std::filesystem::path& file, const std::vector<std::pair<std::string, Json>>& edits,
                         unsigned ansi_code_page = system_ansi_code_page());

}  // namespace tamsel
