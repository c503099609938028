/*
 * Turns a slalom score string into a total buoy count: the text is cleaned and split into buoys,
 * speed and rope, each read as a decimal number, and every pass behind the final speed and rope
 * adds six buoys. The result carries either the total or the first failure's description, which
 * both the throwing and the optional callers build on.
 */
#include "results/slalom_score.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/literal_reader.h"
#include "core/text.h"

namespace tamsel {

namespace {

struct Field {
  const char* name;
  std::string_view text;
};

// Splits `text` at its one `separator`; false when there is none or more than one.
bool split_once(std::string_view text, char separator, std::string_view& before, std::string_view& after) {
  const std::size_t at = text.find(separator);
  // A second separator is refused, so "3 @ 58 @ 1" fails instead of being split at the first one.
  if (at == std::string_view::npos || text.find(separator, at + 1) != std::string_view::npos) return false;
  before = text.substr(0, at);
  after = text.substr(at + 1);
  return true;
}

SlalomTotal failed(std::string description) { return {std::nullopt, std::move(description)}; }

}  // namespace

SlalomTotal compute_slalom_total(const Json& score_string) {
  if (!score_string.is_string()) return failed("the score is not a text");
  std::string text = score_string.get<std::string>();
  // Quotes are dropped anywhere in the text before trimming; each field's own white space is
  // trimmed when it is read.
  std::erase(text, '"');
  text = trim_white_space(text);

  std::string_view buoy_field, rest, speed_field, rope_field;
  if (!split_once(text, '@', buoy_field, rest)) return failed("the score needs exactly one '@'");
  if (!split_once(rest, '/', speed_field, rope_field)) return failed("the score needs exactly one '/' after the '@'");

  double values[3] = {};
  const Field fields[3] = {{"buoys", buoy_field}, {"speed", speed_field}, {"rope", rope_field}};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<double> value = read_decimal_text(fields[i].text);
    if (!value) return failed(std::string("the ") + fields[i].name + " field is not a number");
    values[i] = *value;
  }
  const double buoys_scored = values[0];
  const double final_speed_kph = values[1];
  const double final_rope_m = values[2];

  // For "3.00 @ 58 / 11.25": (58 - 25) / 3 = 11 speed passes and six lengths longer than 11.25
  // (11.25 itself does not count), so 11 * 6 + 6 * 6 + 3 = 105.
  const double passes_speed = (final_speed_kph - 25) / 3;
  const auto passes_rope = std::count_if(shortening_lengths.begin(), shortening_lengths.end(),
                                         [&](double length) { return length > final_rope_m; });
  const double total_score = passes_speed * 6 + static_cast<double>(passes_rope) * 6 + buoys_scored;
  if (!std::isfinite(total_score)) return failed("the total is beyond the range of numbers");
  return {total_score, ""};
}

std::optional<double> calculate_from_score_string(const Json& score_string) {
  return compute_slalom_total(score_string).total;
}

}  // namespace tamsel
