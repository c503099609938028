#pragma once
// The settings file as the window's Save actions read and rewrite it: the
// whole document, so that every key the program does not touch stays, in its
// place, when one part of it is written back.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/platform_encoding.h"

namespace tamsel {

// The parsed document. A file that is not UTF-8 is read as text of
// `ansi_code_page`. Throws std::exception with a description when the file
// is missing, is not text, or is not JSON.
Json read_settings_document(const std::filesystem::path& file, unsigned ansi_code_page = system_ansi_code_page());

// Puts `value` under the top-level `key` (an existing key keeps its place, a
// new one goes last) and replaces the file atomically, in the program's JSON
// form. A missing file is created holding that key alone. Throws with a
// description, leaving the file as it was, when it holds something other
// than a JSON object or cannot be written.
void save_settings_section(const std::filesystem::path& file, std::string_view key, const Json& value,
                           unsigned ansi_code_page = system_ansi_code_page());

// The same for several top-level keys in one replacement of the file.
void save_settings_sections(const std::filesystem::path& file, const std::vector<std::pair<std::string, Json>>& sections,
                            unsigned ansi_code_page = system_ansi_code_page());

}  // namespace tamsel
