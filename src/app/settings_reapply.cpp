/*
 * Keeps, for each owned section, the values its owner last took, and hands on only the sections
 * whose values differ in a new reading, with one log line each. Each baseline starts from the
 * start-up settings and moves forward only when its owner succeeds, so a failed owner is tried
 * again on the next reapply.
 */
#include "app/settings_reapply.h"

#include <exception>

#include "app/event_settings.h"
#include "core/render.h"
#include "core/path_text.h"
#include "core/settings_document.h"

namespace tamsel {

SettingsReapply::SettingsReapply(const ProgramSettings& in_use, Log log) : start_(in_use), log_(std::move(log)) {}

void SettingsReapply::add_owner(std::string key, std::string takes_effect, Owner owner) {
  // The baseline comes from the start-up settings, so an owner added later still sees any change
  // made since start-up.
  Json in_use = start_.section(key).values;
  sections_.push_back(Section{std::move(key), std::move(takes_effect), std::move(owner), std::move(in_use)});
}

std::vector<std::string> SettingsReapply::reapply(const ProgramSettings& settings) {
  std::vector<std::string> handed;
  if (!settings.usable()) {
    log_(kept_line(settings));
    return handed;
  }
  for (Section& section : sections_) {
    // Equal values skip the owner entirely, so nothing it holds is rebuilt.
    if (settings.section(section.key).values == section.in_use) continue;
    const std::string name = "The \"" + section.key + "\" settings of " + path_text(settings.file());
    if (hand(section, settings, name, "are")) handed.push_back(section.key);
  }
  return handed;
}

void SettingsReapply::hand_on(const std::string& key, const ProgramSettings& settings, const std::string& what) {
  for (Section& section : sections_) {
    if (section.key == key) hand(section, settings, what, "is");
  }
}

bool SettingsReapply::hand(Section& section, const ProgramSettings& settings, const std::string& name,
                           const char* verb) {
  try {
    section.owner(settings);
    // This is reached only if the owner returned. A throw leaves the old baseline, so the section
    // still counts as changed next time.
    section.in_use = settings.section(section.key).values;
    log_(name + " changed and " + verb + " used " + section.takes_effect);
    return true;
  } catch (const std::exception& failure) {
    log_(name + " changed but " + verb + " not used: " + text_form(failure));
    return false;
  }
}

std::string SettingsReapply::kept_line(const ProgramSettings& settings) const {
  std::string keys;
  for (std::size_t n = 0; n < sections_.size(); ++n) {
    // Keys a, b and c give "a", "b" and "c"; a single key gives "a" alone.
    if (n > 0) keys += n + 1 == sections_.size() ? " and " : ", ";
    keys += "\"" + sections_[n].key + "\"";
  }
  return "Settings file " + settings.document().file_name() + " " + settings.document().problem() + ": the " + keys +
         " settings in use stay as they are";
}

ProgramSettings re_init_program(SettingsReapply& reapply, EventSettingsActions& events,
                                const std::filesystem::path& settings_file) {
  // The event configuration is saved before the file is read again. Owners take their sections
  // before re_init_from runs, so the events reach the targets the file names now.
  events.save_event_config();
  ProgramSettings settings(SettingsDocument::read(settings_file));
  reapply.reapply(settings);
  events.re_init_from(settings.document());
  return settings;
}

}  // namespace tamsel
