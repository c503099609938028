#include "results/cache_content.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/json_input.h"
#include "core/render.h"

namespace tamsel {

namespace {

Json parse_object(std::string_view text) {
  Json content = parse_json(text);
  if (!content.is_object()) throw std::runtime_error("the file does not hold a JSON object");
  return content;
}

std::string place(const std::string& outer, const std::string& key) {
  return outer.empty() ? quoted_form(key) : outer + " / " + quoted_form(key);
}

std::string misfit_text(const std::string& where, const char* what) { return "the entry " + where + " is not " + what; }

[[noreturn]] void misfit(const std::string& where, const char* what) {
  throw std::runtime_error(misfit_text(where, what));
}

// Keeps of `value` the entries that hold `levels` levels of mappings above
// the scores, turning whole-number scores into doubles; each entry that does
// not fit is described in `left_out` and taken out. False when `value` itself
// does not fit or holds nothing once they are out; `scores` counts the scores kept.
bool keep_scores(Json& value, int levels, const std::string& where, std::vector<std::string>& left_out,
                 std::size_t& scores) {
  if (levels == 0) {
    if (!value.is_number()) {
      left_out.push_back(misfit_text(where, "a score"));
      return false;
    }
    value = value.get<double>();
    ++scores;
    return true;
  }
  if (!value.is_object()) {
    left_out.push_back(misfit_text(where, "a mapping"));
    return false;
  }
  std::vector<std::string> misfits;
  for (auto& [key, inner] : value.items()) {
    if (!keep_scores(inner, levels - 1, place(where, key), left_out, scores)) misfits.push_back(key);
  }
  for (const std::string& key : misfits) value.erase(key);
  // A mapping left empty by what was taken out of it holds nothing to keep.
  return misfits.empty() || !value.empty();
}

bool is_round_key(const std::string& key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `events` with what fits kept; `scores` counts the scores kept.
LeaderboardContent kept_content(Json events, bool converted, std::size_t& scores) {
  LeaderboardContent read;
  read.events = std::move(events);
  read.converted = converted;
  keep_scores(read.events, 4, "", read.left_out, scores);
  return read;
}

}  // namespace

LeaderboardContent read_leaderboard_content(std::string_view text) {
  Json events = parse_object(text);
  const bool digit_keys = !events.empty() && std::all_of(events.items().begin(), events.items().end(),
                                                         [](const auto& item) { return is_round_key(item.key()); });
  std::size_t scores = 0;
  LeaderboardContent read;
  if (digit_keys) {
    // Rounds at the top: the old form, unless the file holds event kinds
    // named by digits alone, in the current form, which then keeps more of it.
    std::size_t current_scores = 0;
    LeaderboardContent current = kept_content(events, false, current_scores);
    read = kept_content(Json{{"Slalom", std::move(events)}}, true, scores);
    if (current_scores > scores) {
      read = std::move(current);
      scores = current_scores;
    }
  } else {
    read = kept_content(std::move(events), false, scores);
  }
  if (!read.left_out.empty() && scores == 0) throw std::runtime_error(read.left_out.front());
  return read;
}

Json read_start_list_content(std::string_view text) {
  Json content = parse_object(text);
  for (const auto& [division, names] : content.items()) {
    if (!names.is_array()) misfit(quoted_form(division), "a list of names");
    for (const Json& name : names) {
      if (!name.is_string()) misfit(quoted_form(division), "a list of names");
    }
  }
  return content;
}

std::optional<std::string> store_key(const Json& value) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return std::nullopt;
  return text_form(value);
}

}  // namespace tamsel
