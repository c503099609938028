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

[[noreturn]] void misfit(const std::string& where, const char* what) {
  throw std::runtime_error("the entry " + where + " is not " + what);
}

std::string place(const std::string& outer, const std::string& key) {
  return outer.empty() ? quoted_form(key) : outer + " / " + quoted_form(key);
}

// Checks that `value` holds `levels` levels of mappings above the scores and
// turns whole-number scores into doubles.
void check_scores(Json& value, int levels, const std::string& where) {
  if (levels == 0) {
    if (!value.is_number()) misfit(where, "a score");
    value = value.get<double>();
    return;
  }
  if (!value.is_object()) misfit(where, "a mapping");
  for (auto& [key, inner] : value.items()) check_scores(inner, levels - 1, place(where, key));
}

bool is_round_key(const std::string& key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Json read_leaderboard_content(std::string_view text, bool& converted) {
  Json content = parse_object(text);
  converted = !content.empty() && std::all_of(content.items().begin(), content.items().end(),
                                               [](const auto& item) { return is_round_key(item.key()); });
  if (converted) {
    Json events = Json::object();
    events["Slalom"] = std::move(content);
    content = std::move(events);
  }
  check_scores(content, 4, "");
  return content;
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
