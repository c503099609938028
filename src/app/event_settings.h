#pragma once
// The running event settings (event ID, output prefix, lake) under the
// settings lock, and the window's Save and Re-init actions on the settings file.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "Toskar/utilities/event_config_map.h"

namespace tamsel {

class StartList;

struct EventSettings {
  std::string event_id;
  std::string output_prefix;
  std::string lake_target;
  bool operator==(const EventSettings&) const = default;
};

// The first entry of the map supplies the settings; an empty map gives empty ones.
EventSettings first_entry_settings(const EventConfigMap& map);

// Read on the intake threads, written on the window thread; every access
// takes the settings lock.
class RunningSettings {
 public:
  EventSettings settings() const;
  std::string lake_target() const;
  void set_settings(const EventSettings& settings);

  EventConfigMap event_config_map() const;
  void set_event_config_map(EventConfigMap map);

 private:
  mutable std::mutex mutex_;
  EventSettings settings_;
  EventConfigMap event_config_map_;
};

// The three settings fields and the status line, as Save and Re-init use them.
class SettingsFields {
 public:
  virtual ~SettingsFields() = default;
  virtual EventSettings typed_settings() const = 0;
  virtual void show_settings(const EventSettings& settings) = 0;
  virtual void set_status(const std::string& text) = 0;
};

class EventSettingsActions {
 public:
  using EventIdWriter = std::function<void(const std::string& event_id)>;

  EventSettingsActions(RunningSettings& running, StartList& start_list, SettingsFields& fields,
                       EventIdWriter write_event_id, std::filesystem::path settings_file);

  // Save: the typed values are in use at once; the first entry of the file takes them.
  void save_event_config();
  // Re-init: save, read the file again, switch the start list and OBS to its first entry.
  void re_init_event();
  // The part of Re-init after the save, on the file as `read` after it.
  void re_init_from(const SettingsDocument& read);

 private:
  RunningSettings& running_;
  StartList& start_list_;
  SettingsFields& fields_;
  EventIdWriter write_event_id_;
  std::filesystem::path settings_file_;
};

}  // namespace tamsel
