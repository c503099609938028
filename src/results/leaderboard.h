#pragma once
// The scores of a tournament by event kind, round and division, ranked, kept
// in "{event_id}_leaderboardCache.json" across restarts. Every public operation
// runs as one step under the board's own mutex. Diagnostics are console lines.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/program_context.h"
#include "results/cache_file.h"

namespace tamsel {

// One row of a board: skier name and score.
using LeaderboardRow = std::pair<std::string, double>;

// Event kinds and rounds may be texts or numbers (round 1 and "1" address the
// same board); a missing value is a null Json. Names and divisions are used
// exactly as passed.
class Leaderboard {
 public:
  // The cache file is kept in the context's folder, diagnostics go to its
  // console; a non-empty `event_id` opens that event's cache file.
  explicit Leaderboard(const ProgramContext& context, const std::string& event_id = "");

  // A board that never has a cache file; `reason` says why in each line of a recorded score.
  struct MemoryOnly {
    std::string reason;
  };
  Leaderboard(const ProgramContext& context, MemoryOnly memory_only);

  // Swaps the whole content for the cache file of `event_id` (trimmed); "" keeps scores in memory only.
  void set_event_id(const std::string& event_id);

  // The division's rows, best first; equal scores keep the order of recording.
  std::vector<LeaderboardRow> get_leaderboard(const Json& ski_event, const Json& division,
                                              const Json& round_number) const;

  // "1. {name} - {score}" lines joined by a line feed; "" for an empty board.
  std::string get_leaderboard_string(const Json& ski_event, const Json& division, const Json& round_number) const;

  // The leaderboard's variant of the slalom total: throws std::invalid_argument
  // with a description when the score string cannot be read.
  static double calculate_from_score_string(const Json& score_string);

  // Records the slalom total of `score_string`, or prints why it could not.
  void add_score_string(const Json& skier_name, const Json& division, const Json& round_number,
                        const Json& score_string, const Json& ski_event = "Slalom");

  // Records `score` (a number or a numeric text): Jump keeps the best, every
  // other kind replaces. Saves the cache file and prints the recorded line.
  void add_score(const Json& skier_name, const Json& division, const Json& round_number, const Json& score,
                 const Json& ski_event);

  // The first division, over every event and round, that holds `skier_name`.
  std::optional<std::string> get_skier_division(const Json& skier_name) const;

  // Competition rank (1, 2, 2, 4), or no value where the text "Skier not found." belongs.
  std::optional<std::size_t> get_skier_position(const Json& skier_name, const Json& ski_event,
                                                const Json& division, const Json& round_number) const;

  // "1st", "2nd", "11th", ... or "Skier not found.".
  std::string get_skier_position_string(const Json& skier_name, const Json& ski_event, const Json& division,
                                        const Json& round_number) const;

  // The number of skiers on that board; 0 when it does not exist.
  std::size_t get_row_count(const Json& ski_event, const Json& division, const Json& round_number) const;

  void save_to_disk();
  void load_from_disk();

  std::string event_id() const;
  // "" when the scores are kept in memory only.
  std::filesystem::path filename() const;

 private:
  // False when the cache file could not be written (said on the console).
  bool save_locked();
  // Why a score is not written to a cache file: "" when it is.
  std::string memory_only_reason_locked() const;
  void load_locked();
  std::vector<LeaderboardRow> board_locked(const Json& ski_event, const Json& division,
                                           const Json& round_number) const;
  // A row of a board as it stands in the content, best first.
  struct RankedRow {
    const std::string* name;
    double score;
  };
  std::vector<RankedRow> ranked_locked(const Json& ski_event, const Json& division, const Json& round_number) const;
  std::optional<std::size_t> position_locked(const Json& skier_name, const Json& ski_event, const Json& division,
                                             const Json& round_number) const;
  void add_score_locked(const Json& skier_name, const Json& division, const Json& round_number, const Json& score,
                        const Json& ski_event);

  mutable std::mutex mutex_;
  const ProgramContext context_;
  CacheFile file_;
  const std::string memory_only_reason_;
  Json db_ = Json::object();
};

}  // namespace tamsel
