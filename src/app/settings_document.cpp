/*
 * Reads the settings file into one JSON document, converting hand-edited non-UTF-8 text to UTF-8
 * first. Writing one top-level key back reads the whole document, replaces that key and saves the
 * whole document through the cache-file writer.
 */
#include "app/settings_document.h"

#include <stdexcept>
#include <string>

#include "core/file_content.h"
#include "core/json_input.h"
#include "results/cache_file_writer.h"
#include "core/path_text.h"

namespace tamsel {

Json read_settings_document(const std::filesystem::path& file, unsigned ansi_code_page) {
  const std::optional<std::string> content = read_file_content(file);
  // Any case where no content comes back is reported as a missing file, naming the path.
  if (!content) throw std::runtime_error("[Errno 2] No such file or directory: '" + path_text(file) + "'");
  std::string text;
  std::string error;
  if (!hand_edited_text_to_utf8(*content, ansi_code_page, text, error)) throw std::runtime_error(error);
  return parse_json(text);
}

void save_settings_section(const std::filesystem::path& file, std::string_view key, const Json& value,
                           unsigned ansi_code_page) {
  std::error_code missing;
  // A missing file starts from an empty object. The error_code overload keeps exists() from
  // throwing, so an error while checking also counts as missing.
  Json document = std::filesystem::exists(file, missing) ? read_settings_document(file, ansi_code_page) : Json::object();
  if (!document.is_object()) throw std::runtime_error("the settings file does not hold a JSON object");
  document[std::string(key)] = value;
  std::string error;
  if (!save_cache_file(file, document, error)) throw std::runtime_error(error);
}

}  // namespace tamsel
