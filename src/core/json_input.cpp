#include "core/json_input.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tamsel {

namespace {

// Builds the value as nlohmann's own parser does (a repeated key keeps its
// first place and takes its last value), but finds a repeated key through an
// index of each open object's keys: the ordered object itself looks keys up
// one by one, which makes an object of n keys cost n * n / 2 comparisons.
class IndexedValueBuilder {
 public:
  explicit IndexedValueBuilder(Json& root) : root_(root) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string& /*text*/) { return add(Json(value)); }
  bool string(Json::string_t& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    // The ordered object's members as the vector they are, past its own look-ups.
    auto& members = static_cast<Json::object_t::Container&>(open_values_.back()->get_ref<Json::object_t&>());
    const auto [known, fresh] = open_keys_.back().try_emplace(key, members.size());
    if (fresh) members.emplace_back(std::move(key), nullptr);
    member_value_ = &members[known->second].second;
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                                const nlohmann::detail::exception& failure) {
    if (const auto* parse_failure = dynamic_cast<const Json::parse_error*>(&failure)) throw *parse_failure;
    if (const auto* range_failure = dynamic_cast<const Json::out_of_range*>(&failure)) throw *range_failure;
    throw Json::parse_error::create(101, 0, failure.what(), nullptr);
  }

 private:
  // Puts `value` where the next value goes; returns where it went.
  Json* place(Json value) {
    if (open_values_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_values_.back();
    if (container.is_array()) {
      container.get_ref<Json::array_t&>().push_back(std::move(value));
      return &container.get_ref<Json::array_t&>().back();
    }
    *member_value_ = std::move(value);
    return member_value_;
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    open_values_.push_back(place(std::move(container)));
    open_keys_.emplace_back();
    return true;
  }

  bool close() {
    open_values_.pop_back();
    open_keys_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_values_;
  // The keys of each open object and their places; empty for an open array.
  std::vector<std::unordered_map<std::string, std::size_t>> open_keys_;
  Json* member_value_ = nullptr;
};

// The parse itself, once the depth is known to be within bounds.
Json parse_checked_depth(std::string_view text) {
  Json value;
  IndexedValueBuilder builder(value);
  Json::sax_parse(text, &builder);
  return value;
}

}  // namespace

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
    return parse_checked_depth(text);
  } catch (const Json::out_of_range& failure) {
    // A number beyond any double ("1e999"): refused like any other text that is not JSON.
    const std::string_view what = failure.what();
    const std::size_t after_id = what.find("] ");
    throw Json::parse_error::create(
        101, 0, std::string(after_id == std::string_view::npos ? what : what.substr(after_id + 2)), nullptr);
  }
}

Json parse_json_or_discarded(std::string_view text, std::size_t limit) {
  if (find_too_deep_nesting(text, limit) != std::string_view::npos) return Json(Json::value_t::discarded);
  try {
    return parse_checked_depth(text);
  } catch (const Json::exception&) {
    return Json(Json::value_t::discarded);
  }
}

}  // namespace tamsel
