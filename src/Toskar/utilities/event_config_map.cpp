/*
 * Reads the active event entries of a settings document into a list keyed by event and sub-event.
 * read_event_config_map checks how the document was read and, for a parsed one, hands its content
 * to read_entries. read_entries walks the "events" array, normalises each entry, filters it and
 * passes it to store. Faults are reported with console_line instead of thrown, and entries stored
 * before a fault stay in the returned map.
 */
#include "Toskar/utilities/event_config_map.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/console.h"
#include "core/render.h"
#include "core/settings_document.h"
#include "core/text.h"
#include "core/utf8.h"

namespace tamsel {

namespace {

enum class LetterCase { upper, lower };

// Maps each code point with ICU's single-code-point case functions, so "lake 1" becomes "LAKE 1";
// bytes that are not valid UTF-8 are copied through unchanged instead of failing the entry.
std::string change_case(const std::string& text, LetterCase wanted) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = read_utf8_unit(text, pos);
    if (unit.valid) {
      const auto code_point = static_cast<UChar32>(unit.code_point);
      append_utf8(out, static_cast<char32_t>(wanted == LetterCase::upper ? u_toupper(code_point) : u_tolower(code_point)));
    } else {
      out.append(text, pos, unit.size);
    }
    pos += unit.size;
  }
  return out;
}

// A key's value as trimmed text, or `missing` when the entry lacks the key.
std::string normalised(const Json& entry, const char* key, const char* missing) {
  const auto found = entry.find(key);
  if (found == entry.end()) return missing;
  return trim_white_space(text_form(*found));
}

// Runs on the upper-cased ID: exactly "LAKE " plus a digit 1 to 9, so "LAKE 3" passes while "LAKE
// 10" or "LAKE 0" only draw a warning and are still stored.
bool is_expected_sub_event(const std::string& sub_event_id) {
  return sub_event_id.size() == 6 && sub_event_id.rfind("LAKE ", 0) == 0 && sub_event_id[5] >= '1' &&
         sub_event_id[5] <= '9';
}

// A repeated key replaces the stored entry but keeps the slot where it was first read, so the
// order stays that of first appearance.
void store(EventConfigMap& map, const EventKey& key, const Json& entry) {
  const auto found = std::find_if(map.begin(), map.end(), [&key](const auto& item) { return item.first == key; });
  if (found == map.end()) {
    map.emplace_back(key, entry);
    return;
  }
  console_line("Warning: duplicate key " + render_event_key(key) + ", overwriting previous entry");
  found->second = entry;
}

// Throws std::runtime_error on a structural fault, leaving already stored entries in `map`; a
// document without "events" simply yields none.
void read_entries(const Json& document, EventConfigMap& map) {
  if (!document.is_object()) throw std::runtime_error("the settings are not a JSON object");
  const auto events = document.find("events");
  if (events == document.end()) return;
  if (!events->is_array()) throw std::runtime_error("\"events\" is not a list");
  for (const Json& raw : *events) {
    if (!raw.is_object()) throw std::runtime_error("an entry of \"events\" is not an object: " + render(raw));
    Json entry = raw;
    const std::string event_id = normalised(raw, "eventId", "");
    const std::string sub_event_id = change_case(normalised(raw, "subEventId", ""), LetterCase::upper);
    const std::string status = change_case(normalised(raw, "status", "Active"), LetterCase::lower);
    // An entry without eventId is skipped whatever its status; a missing status counts as
    // "Active", which lower-cases to "active".
    if (event_id.empty()) {
      console_line("Warning: skipping entry with missing eventId");
      continue;
    }
    if (status != "active") {
      console_line("Skipping inactive event: (" + event_id + ", " + sub_event_id + ")");
      continue;
    }
    if (!sub_event_id.empty() && !is_expected_sub_event(sub_event_id)) {
      console_line("Warning: unexpected subEventId '" + sub_event_id + "' for eventId '" + event_id + "'");
    }
    // The stored copy carries the normalised values, so later readers see trimmed, case-changed
    // text rather than the file's spelling.
    entry["eventId"] = event_id;
    entry["subEventId"] = sub_event_id;
    entry["status"] = status;
    store(map, EventKey{event_id, sub_event_id}, entry);
  }
}

}  // namespace

std::string render_event_key(const EventKey& key) {
  return render_tuple({Json(key.event_id), Json(key.sub_event_id)});
}

EventConfigMap read_event_config_map(const SettingsDocument& document) {
  EventConfigMap map;
  const std::string name = document.file_name();
  // Every reading but parsed is reported and gives an empty map.
  switch (document.reading()) {
    case SettingsDocument::Reading::missing:
      console_line("Error: file not found: " + name);
      return map;
    case SettingsDocument::Reading::not_json:
      console_line("Error: invalid JSON in " + name + ": " + document.error());
      return map;
    case SettingsDocument::Reading::too_large:
      console_line("Error: settings file " + name + " " + document.error() + "; it is not read");
      return map;
    case SettingsDocument::Reading::not_text:
      console_line("Error loading " + name + ": " + document.error());
      return map;
    case SettingsDocument::Reading::parsed:
      break;
  }
  // On a fault the catch reports instead of the count, and the partly filled map is still
  // returned.
  try {
    read_entries(document.content(), map);
    console_line("Loaded " + std::to_string(map.size()) + " active event configs from " + name);
  } catch (const std::exception& e) {
    console_line("Error loading " + name + ": " + e.what());
  }
  return map;
}

EventConfigMap load_event_config_map(const std::filesystem::path& filename, unsigned ansi_code_page) {
  return read_event_config_map(SettingsDocument::read(filename, ansi_code_page));
}

}  // namespace tamsel
