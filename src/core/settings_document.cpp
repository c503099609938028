/*
 * Reads the settings file into a document that records how the reading went, and writes sections
 * back into the file. read checks the size, reads the bytes, converts hand-edited text to UTF-8
 * and parses the JSON; it stops at the first failure and records its state and error text.
 * object_to_save refuses any reading it cannot safely write back over, and the save functions
 * reread, change and rewrite the whole object.
 */
#include "core/settings_document.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/atomic_file.h"
#include "core/cache_file_writer.h"
#include "core/file_content.h"
#include "core/json_input.h"
#include "core/path_text.h"

namespace tamsel {

SettingsDocument SettingsDocument::read(const std::filesystem::path& file, unsigned ansi_code_page) {
  SettingsDocument document;
  document.file_ = file;
  remove_stale_temporaries(file, std::cout);
  std::error_code no_size;
  // An oversized file is refused before its bytes are read; if its size cannot be taken, the read
  // is still tried.
  if (const std::uintmax_t size = std::filesystem::file_size(file, no_size); !no_size && size > MAX_FILE_BYTES) {
    document.reading_ = Reading::too_large;
    document.error_ = "is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB (" + std::to_string(size) +
                      " bytes)";
    return document;
  }
  const std::optional<std::string> bytes = read_file_content(file);
  if (!bytes) return document;
  std::string text;
  if (!hand_edited_text_to_utf8(*bytes, ansi_code_page, text, document.error_)) {
    document.reading_ = Reading::not_text;
    return document;
  }
  try {
    document.content_ = parse_json(text);
    document.reading_ = Reading::parsed;
  } catch (const Json::parse_error& failure) {
    document.reading_ = Reading::not_json;
    document.error_ = failure.what();
  }
  return document;
}

std::string SettingsDocument::file_name() const { return path_text(file_); }

std::string SettingsDocument::problem() const {
  if (reading_ == Reading::missing) return "is not there";
  if (reading_ == Reading::too_large) return error_;
  return holds_object() ? "" : "does not hold a JSON object";
}

SettingsSection SettingsDocument::section(std::string_view key) const {
  // Without an object, the key is looked up in an empty object, so every setting takes its
  // default.
  return setting_object(SettingsSection{holds_object() ? content_ : Json::object(), file_name()}, key);
}

Json SettingsDocument::object_to_save() const {
  // Every reading except parsed throws, so a broken or oversized file is never overwritten by a
  // save.
  switch (reading_) {
    case Reading::missing:
      throw std::runtime_error("[Errno 2] No such file or directory: '" + file_name() + "'");
    case Reading::too_large:
      throw std::runtime_error(file_name() + " " + error_ + ": it is left as it is");
    case Reading::not_text:
    case Reading::not_json:
      throw std::runtime_error(error_);
    case Reading::parsed:
      break;
  }
  if (!content_.is_object()) throw std::runtime_error("the settings file does not hold a JSON object");
  return content_;
}

void write_settings_document(const std::filesystem::path& file, const Json& document) {
  std::error_code unknown;
  const std::filesystem::perms mode = std::filesystem::status(file, unknown).permissions();
  // A file whose permissions are known and lack owner write is refused; if its status cannot be
  // read, the save goes on.
  if (!unknown && mode != std::filesystem::perms::unknown &&
      (mode & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
    throw std::runtime_error(path_text(file) + " is read-only");
  }
  std::string error;
  if (!save_cache_file(file, document, error)) throw std::runtime_error(error);
}

void save_settings_section(const std::filesystem::path& file, std::string_view key, const Json& value,
                           unsigned ansi_code_page) {
  save_settings_sections(file, {{std::string(key), value}}, ansi_code_page);
}

void save_settings_sections(const std::filesystem::path& file, const std::vector<std::pair<std::string, Json>>& sections,
                            unsigned ansi_code_page) {
  std::error_code missing;
  // A file that is absent, or whose existence check fails, starts from an empty object; a file
  // that is there but unusable throws.
  Json document = std::filesystem::exists(file, missing)
                      ? SettingsDocument::read(file, ansi_code_page).object_to_save()
                      : Json::object();
  // Each listed key replaces its whole section, and other keys stay as they are.
  for (const auto& [key, value] : sections) document[key] = value;
  write_settings_document(file, document);
}

namespace {

void merge_edits(Json& object, const Json& edits) {
  if (!object.is_object()) object = Json::object();
  for (const auto& [key, value] : edits.items()) {
    // Nested objects merge key by key, and any other value, arrays included, replaces the old one:
    // {"a":1} edited with {"b":2} gives {"a":1,"b":2}.
    if (value.is_object()) {
      merge_edits(object[key], value);
    } else {
      object[key] = value;
    }
  }
}

}  // namespace

void save_settings_edits(const std::filesystem::path& file, const std::vector<std::pair<std::string, Json>>& edits,
                         unsigned ansi_code_page) {
  // Unlike save_settings_sections, this throws on a missing file instead of starting from an empty
  // object.
  Json document = SettingsDocument::read(file, ansi_code_page).object_to_save();
  for (const auto& [key, value] : edits) merge_edits(document[key], value);
  write_settings_document(file, document);
}

}  // namespace tamsel
