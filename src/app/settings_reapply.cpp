#include "app/settings_reapply.h"

#include <exception>

#include "app/event_settings.h"
#include "core/render.h"
#include "core/path_text.h"

namespace tamsel {

SettingsReapply::SettingsReapply(const ProgramSettings& in_use, Log log) : start_(in_use), log_(std::move(log)) {}

void SettingsReapply::add_owner(std::string key, std::string takes_effect, Owner owner) {
  Json in_use = start_.section(key).values;
  sections_.push_back(Section{std::move(key), std::move(takes_effect), std::move(owner), std::move(in_use)});
}

void SettingsReapply::reapply(const ProgramSettings& settings) {
  for (Section& section : sections_) {
    Json read = settings.section(section.key).values;
    if (read == section.in_use) continue;
    const std::string name = "The \"" + section.key + "\" settings of " + path_text(settings.file());
    try {
      section.owner(settings);
      section.in_use = std::move(read);
      log_(name + " changed and are used " + section.takes_effect);
    } catch (const std::exception& failure) {
      log_(name + " changed but are not used: " + text_form(failure));
    }
  }
}

void re_init_program(SettingsReapply& reapply, EventSettingsActions& events,
                     const std::filesystem::path& settings_file) {
  reapply.reapply(ProgramSettings::read(settings_file));
  events.re_init_event();
}

}  // namespace tamsel
