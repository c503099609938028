#include "core/json_input.h"

#include <string>

namespace tamsel {

std::size_t find_too_deep_nesting(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (in_string) {
      in_string = escaped || c != '"';
      escaped = !escaped && c == '\\';
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return pos;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

Json parse_json(std::string_view text) {
  const std::size_t too_deep = find_too_deep_nesting(text);
  if (too_deep != std::string_view::npos) {
    throw Json::parse_error::create(101, too_deep + 1,
                                    "nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels", nullptr);
  }
  try {
    return Json::parse(text);
  } catch (const Json::out_of_range& failure) {
    // A number beyond any double ("1e999"): refused like any other text that is not JSON.
    const std::string_view what = failure.what();
    const std::size_t after_id = what.find("] ");
    throw Json::parse_error::create(
        101, 0, std::string(after_id == std::string_view::npos ? what : what.substr(after_id + 2)), nullptr);
  }
}

Json parse_json_or_discarded(std::string_view text) {
  if (find_too_deep_nesting(text) != std::string_view::npos) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

}  // namespace tamsel
