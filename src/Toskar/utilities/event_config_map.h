#pragma once
// The event settings file: which tournament event, lake and monitored target
// the announcer is covering.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/platform_encoding.h"
#include "core/settings_document.h"

namespace tamsel {

// (event ID, sub-event ID), both normalised.
struct EventKey {
  std::string event_id;
  std::string sub_event_id;
  bool operator==(const EventKey&) const = default;
};

// The active entries by key, in the order in which each key was first read.
using EventConfigMap = std::vector<std::pair<EventKey, Json>>;

// The active entries of the settings file read as `document`; reports on the
// console and never fails: what could be read before a fault is returned.
EventConfigMap read_event_config_map(const SettingsDocument& document);

// The same for `filename`, read now. A file that is not UTF-8 is read as text
// of `ansi_code_page` (see hand_edited_text_to_utf8).
EventConfigMap load_event_config_map(const std::filesystem::path& filename,
                                     unsigned ansi_code_page = system_ansi_code_page());

// The key rendered as a pair of texts: ('E1', 'LAKE 1').
std::string render_event_key(const EventKey& key);

}  // namespace tamsel
