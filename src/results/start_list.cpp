/*
 * Keeps each division's running order as a Json object that maps a division key to an array of
 * athlete names, and mirrors it in a cache file through CacheFile. Every public method takes
 * mutex_ and then calls a *_locked helper, so the helpers can call each other
 * (load_start_list_locked calls save_locked) without locking twice. set_event_id rebinds the file
 * and reloads, which replaces the whole store. load_start_list replaces one division and saves at
 * once. Readers look a division up under the same store_key text it was filed under.
 */
#include "results/start_list.h"

#include <stdexcept>
#include <utility>

#include "core/literal_reader.h"
#include "core/render.h"
#include "results/cache_content.h"
#include "results/test_file_lines.h"

namespace tamsel {

namespace {

// Suffix CacheFile adds to the event ID to name the cache file, so event "E1" gives
// "E1_startListCache.json".
constexpr std::string_view kCacheSuffix = "_startListCache.json";

// The payload of a "start_list" line, or none for a line of another kind.
std::optional<Json> start_list_payload(const Json& message) {
  // A line that is not a mapping throws, so the caller prints it as an error. A mapping of another
  // zel_message kind gives nullopt and is passed over without a line.
  if (!message.is_object()) throw std::runtime_error("the line does not hold a mapping");
  const auto kind = message.find("zel_message");
  if (kind == message.end() || *kind != "start_list") return std::nullopt;
  // A missing zel_payload defaults to an empty mapping. That mapping has no division, so
  // load_start_list_locked applies nothing for it.
  Json payload = message.value("zel_payload", Json::object());
  if (!payload.is_object()) throw std::runtime_error("the line's zel_payload is not a mapping");
  return payload;
}

}  // namespace

StartList::StartList(const ProgramContext& context, const std::string& event_id)
    : context_(context), file_(kCacheSuffix, context.folder, context.console) {
  // An empty ID skips set_event_id: no file is bound, nothing is loaded, and db_ keeps its
  // empty-object initializer.
  if (!event_id.empty()) set_event_id(event_id);
}

void StartList::set_event_id(const std::string& event_id) {
  const std::lock_guard lock(mutex_);
  std::string refusal;
  if (!file_.set_event_id(event_id, refusal)) {
    context_.print("StartList: event ID " + quoted_form(file_.event_id()) + " cannot name a cache file (" + refusal +
                 "); start lists are kept in memory only");
  }
  // Runs whether or not the file name was accepted, so the previous event's lists never carry over
  // to the new ID.
  load_locked();
}

void StartList::load_from_disk() {
  const std::lock_guard lock(mutex_);
  load_locked();
}

void StartList::load_locked() {
  // Cleared first, so a missing or unreadable file leaves an empty store rather than the last
  // event's lists.
  db_ = Json::object();
  if (file_.path().empty() || !file_.exists()) {
    context_.print("No saved StartList for " + file_.event_id());
    return;
  }
  try {
    db_ = read_start_list_content(file_.read());
    context_.print("StartList loaded: " + file_.name());
    Json divisions = Json::array();
    for (const auto& item : db_.items()) divisions.push_back(item.key());
    context_.print("Divisions: " + render(divisions));
  } catch (const std::exception& failure) {
    // Reset again so that a throw anywhere in the block, even after db_ was assigned, leaves the
    // store empty.
    db_ = Json::object();
    context_.print("StartList load error: " + file_.describe_unreadable(failure));
  }
}

void StartList::save_to_disk() {
  const std::lock_guard lock(mutex_);
  save_locked();
}

void StartList::save_locked() {
  // An empty path means memory-only, so nothing is written and nothing is printed.
  if (file_.path().empty()) return;
  std::string error;
  // A failed save is only printed; db_ keeps the new content either way.
  if (file_.save(db_, error)) {
    context_.print("StartList saved: " + file_.name());
  } else {
    context_.print("StartList save error: " + error);
  }
}

void StartList::load_start_list(const Json& payload) {
  const std::lock_guard lock(mutex_);
  load_start_list_locked(payload);
}

// The feed sends "startlist_athletes" as a list of mappings; any other value
// counts as an empty list, and entries that are not mappings are skipped.
void StartList::load_start_list_locked(const Json& payload) {
  if (!payload.is_object()) return;
  // A missing, null or "" division gives no key, so the payload changes nothing and no save
  // happens.
  const std::optional<std::string> division = store_key(payload.value("division", Json("")));
  if (!division) return;
  Json names = Json::array();
  const auto athletes = payload.find("startlist_athletes");
  if (athletes != payload.end() && athletes->is_array()) {
    for (const Json& athlete : *athletes) {
      if (!athlete.is_object()) continue;
      // Athletes whose name is missing, null or "" are dropped; any other name is filed under its
      // text form.
      const std::optional<std::string> name = store_key(athlete.value("athleteName", Json("")));
      if (name) names.push_back(*name);
    }
  }
  // Replaces the whole list. A second "W3" payload with two athletes overwrites an earlier one
  // with five.
  db_[*division] = std::move(names);
  save_locked();
}

void StartList::load_start_lists(const std::filesystem::path& filename) {
  std::size_t count = 0;
  // A failure on one line is printed and skipped, and later lines still apply. Failures thrown by
  // for_each_test_file_line itself (open, UTF-8, length) leave this method before the "Loaded"
  // line. The lock is taken per line, not for the whole file.
  for_each_test_file_line(context_.folder, filename, [this, &count](std::size_t, const std::string& line) {
    try {
      const std::optional<Json> payload = start_list_payload(read_literal(line));
      if (!payload) return;
      load_start_list(*payload);
      // count rises only after the list was applied, so the numbering covers applied start_list
      // lines alone.
      context_.print("START LIST " + std::to_string(++count) + ": " + text_form(payload->value("division", Json(""))));
    } catch (const std::exception& failure) {
      context_.print("START LIST ERROR: " + text_form(failure));
    }
  });
  context_.print("Loaded " + std::to_string(count) + " start lists");
}

// Callers must hold mutex_. The pointer points into db_ and is only good while the lock is held.
const Json* StartList::find_list(const Json& division) const {
  const std::optional<std::string> key = store_key(division);
  if (!key) return nullptr;
  const auto list = db_.find(*key);
  return list == db_.end() ? nullptr : &*list;
}

std::vector<std::string> StartList::get_start_list(const Json& division) const {
  const std::lock_guard lock(mutex_);
  const Json* list = find_list(division);
  // Returns a copy so that no reference into db_ outlives the lock.
  return list == nullptr ? std::vector<std::string>{} : list->get<std::vector<std::string>>();
}

std::string StartList::get_start_list_string(const Json& division) const {
  const std::lock_guard lock(mutex_);
  std::string text;
  const Json* list = find_list(division);
  if (list == nullptr) return text;
  std::size_t position = 0;
  for (const Json& name : *list) {
    // The separator goes before every entry but the first, so there is no trailing CR LF: ["Ann",
    // "Bo"] gives "1. Ann\r\n2. Bo".
    if (position > 0) text += "\r\n";
    text += std::to_string(++position) + ". " + name.get<std::string>();
  }
  return text;
}

std::size_t StartList::get_row_count(const Json& division) const {
  const std::lock_guard lock(mutex_);
  const Json* list = find_list(division);
  return list == nullptr ? 0 : list->size();
}

std::vector<std::string> StartList::get_all_divisions() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> divisions;
  for (const auto& item : db_.items()) divisions.push_back(item.key());
  return divisions;
}

std::string StartList::event_id() const {
  const std::lock_guard lock(mutex_);
  return file_.event_id();
}

std::filesystem::path StartList::filename() const {
  const std::lock_guard lock(mutex_);
  return file_.path();
}

}  // namespace tamsel
