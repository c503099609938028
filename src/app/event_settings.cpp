/*
 * Keeps the event settings that the intake threads read, and carries out the window's Save and
 * Re-init on the settings file. Save puts the typed fields into RunningSettings first, then writes
 * them into the first element of "events" in the file. Re-init runs Save, reads the file again and
 * then replaces, in this order, the running map and settings, the shown fields, the start list's
 * event ID and the OBS event ID. An exception inside either try block becomes the status line's
 * text.
 */
#include "app/event_settings.h"

#include <stdexcept>

#include "core/settings_document.h"
#include "core/render.h"
#include "results/start_list.h"

namespace tamsel {

namespace {

// A missing key gives an empty string instead of throwing; a present value is turned into text by
// text_form.
std::string entry_text(const Json& entry, const char* key) {
  const auto found = entry.find(key);
  return found == entry.end() ? std::string() : text_form(*found);
}

// The document with the typed values in the first element of "events".
void put_into_first_entry(Json& document, const EventSettings& settings) {
  // A file without "events" gets an empty list, and an empty list gets one empty object, so Save
  // always has a first entry to write to; an "events" or first entry of the wrong type throws, and
  // save_event_config reports it as a save error.
  if (!document.contains("events")) document["events"] = Json::array();
  Json& events = document["events"];
  if (!events.is_array()) throw std::runtime_error("\"events\" is not a list");
  if (events.empty()) events.push_back(Json::object());
  Json& first = events.front();
  if (!first.is_object()) throw std::runtime_error("the first element of \"events\" is not an object");
  // Only these three keys are overwritten; every other key of the first entry, and every later
  // entry, stays as read.
  first["eventId"] = settings.event_id;
  first["outputPrefix"] = settings.output_prefix;
  first["lakeTarget"] = settings.lake_target;
}

}  // namespace

EventSettings first_entry_settings(const EventConfigMap& map) {
  if (map.empty()) return {};
  // Only the front entry counts: a first entry holding just eventId "E1" gives {"E1", "", ""}.
  const Json& entry = map.front().second;
  return {entry_text(entry, "eventId"), entry_text(entry, "outputPrefix"), entry_text(entry, "lakeTarget")};
}

EventSettings RunningSettings::settings() const {
  // Each accessor copies under the lock, so a reader on an intake thread never sees a half-written
  // EventSettings.
  const std::lock_guard lock(mutex_);
  return settings_;
}

std::string RunningSettings::lake_target() const {
  const std::lock_guard lock(mutex_);
  return settings_.lake_target;
}

void RunningSettings::set_settings(const EventSettings& settings) {
  const std::lock_guard lock(mutex_);
  settings_ = settings;
}

EventConfigMap RunningSettings::event_config_map() const {
  const std::lock_guard lock(mutex_);
  return event_config_map_;
}

void RunningSettings::set_event_config_map(EventConfigMap map) {
  const std::lock_guard lock(mutex_);
  event_config_map_ = std::move(map);
}

EventSettingsActions::EventSettingsActions(RunningSettings& running, StartList& start_list, SettingsFields& fields,
                                           EventIdWriter write_event_id, std::filesystem::path settings_file)
    : running_(running),
      start_list_(start_list),
      fields_(fields),
      write_event_id_(std::move(write_event_id)),
      settings_file_(std::move(settings_file)) {}

void EventSettingsActions::save_event_config() {
  const EventSettings typed = fields_.typed_settings();
  // The typed values are in use before the file is touched, so they apply even when the write
  // below fails.
  running_.set_settings(typed);
  try {
    Json document = SettingsDocument::read(settings_file_).object_to_save();
    put_into_first_entry(document, typed);
    write_settings_document(settings_file_, document);
    fields_.set_status("Settings saved");
  } catch (const std::exception& e) {
    fields_.set_status("Save error: " + text_form(e));
  }
}

void EventSettingsActions::re_init_event() {
  save_event_config();
  re_init_from(SettingsDocument::read(settings_file_));
}

void EventSettingsActions::re_init_from(const SettingsDocument& read) {
  // A file refused as too large is not parsed, and returning here leaves the running map, settings
  // and start list as they were.
  if (read.reading() == SettingsDocument::Reading::too_large) {
    // Refused unread: the event in use stays.
    fields_.set_status("Re-init error: " + read.file_name() + " " + read.error() + "; the settings in use stay");
    return;
  }
  try {
    // The map and settings are built before anything changes, so a throw while reading leaves the
    // event in use; the OBS event ID is written last, after the start list has switched.
    EventConfigMap map = read_event_config_map(read);
    const EventSettings settings = first_entry_settings(map);
    running_.set_event_config_map(std::move(map));
    running_.set_settings(settings);
    fields_.show_settings(settings);
    start_list_.set_event_id(settings.event_id);
    fields_.set_status("Settings saved and re-initialized");
    write_event_id_(settings.event_id);
  } catch (const std::exception& e) {
    fields_.set_status("Re-init error: " + text_form(e));
  }
}

}  // namespace tamsel
