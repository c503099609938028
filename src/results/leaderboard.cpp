/*
 * Keeps scores in one JSON tree of event, round, division and skier, loaded from the cache file
 * and saved after each change. Each public method takes mutex_ and then calls a *_locked helper;
 * the helpers assume the lock is held and never take it, since one thread cannot lock a std::mutex
 * twice. Events and rounds are keyed by their text form, names and divisions by store_key, which
 * refuses null and empty text. Ranked views come from ranked_locked, whose rows point into db_ and
 * are used only under the same lock.
 */
#include "results/leaderboard.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/literal_reader.h"
#include "core/render.h"
#include "results/cache_content.h"
#include "results/slalom_score.h"

namespace tamsel {

namespace {

constexpr std::string_view kCacheSuffix = "_leaderboardCache.json";
constexpr std::string_view kSkierNotFound = "Skier not found.";

// The board of one event, round and division, or null when any level is missing.
const Json* find_board(const Json& db, const Json& ski_event, const Json& division, const Json& round_number) {
  // A null or empty division never finds a board; levels are only looked up here, never created as
  // in add_score_locked.
  const std::optional<std::string> division_key = store_key(division);
  const auto event = db.find(text_form(ski_event));
  if (!division_key || event == db.end()) return nullptr;
  const auto round = event->find(text_form(round_number));
  if (round == event->end()) return nullptr;
  const auto board = round->find(*division_key);
  return board == round->end() ? nullptr : &*board;
}

// The console line for the entries a load left out: the first of them, and
// how many more (a hand-edited file may hold many).
std::string left_out_line(const std::vector<std::string>& left_out) {
  std::string line = "Leaderboard load left out what does not fit: " + left_out.front();
  if (left_out.size() > 1) line += " (and " + text_form(Json(left_out.size() - 1)) + " more)";
  return line;
}

// A score as a double: numbers as they are, texts read as decimal numbers.
std::optional<double> score_value(const Json& score) {
  std::optional<double> value;
  // Other types, such as null or true, leave value empty and are refused.
  if (score.is_number()) value = score.get<double>();
  if (score.is_string()) value = read_decimal_text(score.get_ref<const std::string&>());
  // Non-finite values are refused too, so stored scores compare in order.
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string_view ordinal_suffix(std::size_t position) {
  // Positions ending in 10 through 20 take "th" (11th, 12th, 13th, 112th); otherwise the last
  // digit decides, so 21 gives "21st" and 102 gives "102nd".
  if (position % 100 >= 10 && position % 100 <= 20) return "th";
  switch (position % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

}  // namespace

Leaderboard::Leaderboard(const ProgramContext& context, const std::string& event_id)
    : context_(context), file_(kCacheSuffix, context.folder, context.console) {
  // With an empty ID no file is set and db_ stays an empty object held in memory only.
  if (!event_id.empty()) set_event_id(event_id);
}

// set_event_id is never called here, so the path stays empty and each recorded line names this
// reason.
Leaderboard::Leaderboard(const ProgramContext& context, MemoryOnly memory_only)
    : context_(context),
      file_(kCacheSuffix, context.folder, context.console),
      memory_only_reason_(std::move(memory_only.reason)) {}

void Leaderboard::set_event_id(const std::string& event_id) {
  const std::lock_guard lock(mutex_);
  std::string refusal;
  // A refused ID still goes on to load_locked, which empties db_: the previous event's scores
  // never carry over.
  if (!file_.set_event_id(event_id, refusal)) {
    context_.print("Leaderboard: event ID " + quoted_form(file_.event_id()) + " cannot name a cache file (" + refusal +
                 "); scores are kept in memory only");
  }
  load_locked();
}

void Leaderboard::load_from_disk() {
  const std::lock_guard lock(mutex_);
  load_locked();
}

void Leaderboard::load_locked() {
  // db_ is emptied first, so a missing path, a missing file or a failed read each leave an empty
  // store rather than the previous content.
  db_ = Json::object();
  if (file_.path().empty()) return;
  if (!file_.exists()) {
    context_.print("No saved leaderboard for " + file_.event_id());
    return;
  }
  try {
    LeaderboardContent content = read_leaderboard_content(file_.read());
    db_ = std::move(content.events);
    // The copy is made before any save can rewrite the file without the left-out entries.
    if (!content.left_out.empty()) context_.print(left_out_line(content.left_out) + file_.keep_copy());
    if (content.converted) {
      // The converted content is saved at once, so the file takes the event-aware form before any
      // score is added.
      save_locked();
      context_.print("Converted old leaderboard cache to event-aware format");
    }
    context_.print("Leaderboard loaded: " + file_.name());
  } catch (const std::exception& failure) {
    // db_ may already hold the file's content when a later step throws; the store starts empty
    // instead.
    db_ = Json::object();
    context_.print("Leaderboard load error: " + file_.describe_unreadable(failure));
  }
}

void Leaderboard::save_to_disk() {
  const std::lock_guard lock(mutex_);
  save_locked();
}

bool Leaderboard::save_locked() {
  // Without a path nothing is written and the call counts as a success; memory_only_reason_locked
  // supplies the note.
  if (file_.path().empty()) return true;
  std::string error;
  if (file_.save(db_, error)) return true;
  context_.print("Leaderboard save error: " + error);
  return false;
}

double Leaderboard::calculate_from_score_string(const Json& score_string) {
  const SlalomTotal result = compute_slalom_total(score_string);
  if (!result.total) throw std::invalid_argument(result.failure);
  return *result.total;
}

void Leaderboard::add_score_string(const Json& skier_name, const Json& division, const Json& round_number,
                                   const Json& score_string, const Json& ski_event) {
  const std::lock_guard lock(mutex_);
  const SlalomTotal result = compute_slalom_total(score_string);
  if (!result.total) {
    context_.print("Leaderboard score parse error: " + text_form(skier_name) + ", " + text_form(score_string) + ": " +
                 result.failure);
    return;
  }
  add_score_locked(skier_name, division, round_number, *result.total, ski_event);
}

void Leaderboard::add_score(const Json& skier_name, const Json& division, const Json& round_number,
                            const Json& score, const Json& ski_event) {
  const std::lock_guard lock(mutex_);
  add_score_locked(skier_name, division, round_number, score, ski_event);
}

void Leaderboard::add_score_locked(const Json& skier_name, const Json& division, const Json& round_number,
                                   const Json& score, const Json& ski_event) {
  const std::string event = text_form(ski_event);
  const std::string round = text_form(round_number);
  const std::optional<std::string> name = store_key(skier_name);
  if (!name) {
    context_.print("Leaderboard: missing skier name");
    return;
  }
  const std::optional<std::string> division_key = store_key(division);
  if (!division_key) {
    context_.print("Leaderboard: division unknown for " + *name + " (" + event + ")");
    return;
  }
  const std::optional<double> value = score_value(score);
  if (!value) {
    context_.print("Leaderboard: invalid score for " + *name + ": " + text_form(score));
    return;
  }

  // operator[] creates missing event, round and division levels, so the first score of a new board
  // makes it.
  Json& board = db_[event][round][*division_key];
  const auto stored = board.find(*name);
  const bool keeps_best = event == "Jump";
  // Jump keeps the best: a stored 52.5 stays when 48 arrives and gives way to 55; for any other
  // event the new value replaces the old.
  if (!keeps_best || stored == board.end() || *value > stored->get<double>()) board[*name] = *value;
  const bool saved = save_locked();
  // A failed save still leaves the score in db_; the line then says it is held in memory only.
  const std::string memory_only = saved ? memory_only_reason_locked() : "the cache file could not be written";
  // The printed score is read back from the board, so for Jump it is the kept best, not
  // necessarily the value passed.
  context_.print("Recorded " + *name + " in " + event + ", " + *division_key + ", round " + round + ", with " +
               render_double(board[*name].get<double>()) + " points" +
               (memory_only.empty() ? "" : " in memory only: " + memory_only));
}

std::string Leaderboard::memory_only_reason_locked() const {
  // Checked in order: a set path means the score is written; then the reason given at
  // construction, then no event, then a refused ID.
  if (!file_.path().empty()) return {};
  if (!memory_only_reason_.empty()) return memory_only_reason_;
  if (file_.event_id().empty()) return "no event is set";
  return "the event ID " + quoted_form(file_.event_id()) + " cannot name a cache file";
}

std::vector<LeaderboardRow> Leaderboard::get_leaderboard(const Json& ski_event, const Json& division,
                                                         const Json& round_number) const {
  const std::lock_guard lock(mutex_);
  return board_locked(ski_event, division, round_number);
}

std::vector<LeaderboardRow> Leaderboard::board_locked(const Json& ski_event, const Json& division,
                                                      const Json& round_number) const {
  std::vector<LeaderboardRow> rows;
  for (const RankedRow& row : ranked_locked(ski_event, division, round_number)) rows.emplace_back(*row.name, row.score);
  return rows;
}

std::vector<Leaderboard::RankedRow> Leaderboard::ranked_locked(const Json& ski_event, const Json& division,
                                                               const Json& round_number) const {
  // The names stay where they are: a board of long names is not copied for every score.
  std::vector<RankedRow> rows;
  const Json* board = find_board(db_, ski_event, division, round_number);
  if (board == nullptr) return rows;
  rows.reserve(board->size());
  // Each row points at a key inside db_; the pointers hold only while the lock is held and db_ is
  // unchanged, so callers finish with them before releasing it.
  for (auto row = board->begin(); row != board->end(); ++row) rows.push_back({&row.key(), row->get<double>()});
  // Sorting by score, highest first, stably keeps tied skiers in the board's iteration order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
  return rows;
}

std::string Leaderboard::get_leaderboard_string(const Json& ski_event, const Json& division,
                                                const Json& round_number) const {
  const std::lock_guard lock(mutex_);
  std::string text;
  std::size_t row = 0;
  for (const RankedRow& ranked : ranked_locked(ski_event, division, round_number)) {
    // Lines are joined, not terminated: no line feed after the last, and an empty board gives "".
    if (row > 0) text += '\n';
    // Numbering counts rows, so tied skiers get consecutive numbers here, unlike the competition
    // rank of get_skier_position.
    text += std::to_string(++row);
    text += ". ";
    text += *ranked.name;
    text += " - ";
    text += render_double(ranked.score);
  }
  return text;
}

std::optional<std::size_t> Leaderboard::get_skier_position(const Json& skier_name, const Json& ski_event,
                                                           const Json& division, const Json& round_number) const {
  const std::lock_guard lock(mutex_);
  return position_locked(skier_name, ski_event, division, round_number);
}

std::optional<std::size_t> Leaderboard::position_locked(const Json& skier_name, const Json& ski_event,
                                                        const Json& division, const Json& round_number) const {
  // Competition rank: one more than the skiers with a better score.
  const Json* board = find_board(db_, ski_event, division, round_number);
  // A name that is not a text is never found, as board keys are texts.
  if (board == nullptr || !skier_name.is_string()) return std::nullopt;
  const auto skier = board->find(skier_name.get_ref<const std::string&>());
  if (skier == board->end()) return std::nullopt;
  const double score = skier->get<double>();
  std::size_t better = 0;
  // Scores 90, 80, 80, 70 give ranks 1, 2, 2 and 4: the 70 has three better scores.
  for (const Json& other : *board) {
    if (other.get<double>() > score) ++better;
  }
  return better + 1;
}

std::string Leaderboard::get_skier_position_string(const Json& skier_name, const Json& ski_event,
                                                   const Json& division, const Json& round_number) const {
  const std::lock_guard lock(mutex_);
  const std::optional<std::size_t> position = position_locked(skier_name, ski_event, division, round_number);
  if (!position) return std::string(kSkierNotFound);
  return std::to_string(*position) + std::string(ordinal_suffix(*position));
}

std::size_t Leaderboard::get_row_count(const Json& ski_event, const Json& division,
                                       const Json& round_number) const {
  const std::lock_guard lock(mutex_);
  const Json* board = find_board(db_, ski_event, division, round_number);
  return board == nullptr ? 0 : board->size();
}

std::optional<std::string> Leaderboard::get_skier_division(const Json& skier_name) const {
  const std::lock_guard lock(mutex_);
  if (!skier_name.is_string()) return std::nullopt;
  // Walks events, then rounds, then divisions in the tree's order and returns the first division
  // whose board holds the name.
  for (const auto& [event, rounds] : db_.items()) {
    for (const auto& [round, divisions] : rounds.items()) {
      for (const auto& [division, board] : divisions.items()) {
        if (board.contains(skier_name.get_ref<const std::string&>())) return division;
      }
    }
  }
  return std::nullopt;
}

std::string Leaderboard::event_id() const {
  const std::lock_guard lock(mutex_);
  return file_.event_id();
}

std::filesystem::path Leaderboard::filename() const {
  const std::lock_guard lock(mutex_);
  return file_.path();
}

}  // namespace tamsel
