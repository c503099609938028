#pragma once
// The running order of each division, as the scoring service's start lists
// give it, kept in "{event_id}_startListCache.json" across restarts. Every
// public operation runs as one step under the store's own mutex. Diagnostics
// are console lines.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/program_context.h"
#include "results/cache_file.h"

namespace tamsel {

// A division is named by a text; a missing one is a null Json.
class StartList {
 public:
  // The cache file is kept in the context's folder, diagnostics go to its
  // console; a non-empty `event_id` opens that event's cache file.
  explicit StartList(const ProgramContext& context, const std::string& event_id = "");

  // Swaps the whole content for the cache file of `event_id` (trimmed); "" keeps lists in memory only.
  void set_event_id(const std::string& event_id);

  void load_from_disk();
  void save_to_disk();

  // Replaces the division's list with the "athleteName"s of the payload's
  // "startlist_athletes" and saves; a payload without a division changes nothing.
  void load_start_list(const Json& payload);

  // The division's names in running order; empty for an unknown division.
  std::vector<std::string> get_start_list(const Json& division) const;

  // "1. {name}" lines joined by CR LF; "" for an unknown or empty division.
  std::string get_start_list_string(const Json& division) const;

  std::size_t get_row_count(const Json& division) const;

  // Division names in the order they first arrived.
  std::vector<std::string> get_all_divisions() const;

  // Applies every "start_list" line of a test file (a relative name in the
  // working folder), printing one line each.
  // Throws std::runtime_error when the file cannot be opened or is not UTF-8
  // text; lists applied before that stay applied.
  void load_start_lists(const std::filesystem::path& filename = "start_list_test_messages.txt");

  std::string event_id() const;
  // "" when the lists are kept in memory only.
  std::filesystem::path filename() const;

 private:
  void save_locked();
  void load_locked();
  const Json* find_list(const Json& division) const;
  void load_start_list_locked(const Json& payload);

  mutable std::mutex mutex_;
  const ProgramContext context_;
  CacheFile file_;
  Json db_ = Json::object();
};

}  // namespace tamsel
