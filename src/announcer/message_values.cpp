/*
 * Fills a MessageValues from one action record and its payload, keeping each field's default where
 * a key is missing. It also supplies the tests and spoken forms the composer applies to those
 * values. Only "command" and "target" come from the record; every other value comes from the
 * payload.
 */
#include "announcer/message_values.h"

#include "core/render.h"
#include "core/text.h"

namespace tamsel {

namespace {

// A key that is present replaces the fallback whatever its value, so a null in the payload
// overrides the default.
Json value_or(const Json& object, const char* key, const Json& fallback) {
  const auto found = object.find(key);
  return found == object.end() ? fallback : *found;
}

// A missing key gives the empty text rather than a default; a present value of any kind goes
// through text_form.
std::string text_form_or_empty(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? std::string() : text_form(*found);
}

}  // namespace

// For example, a payload without "round" leaves round_number as "", and one without "speed" leaves
// skier_speed empty.
MessageValues take_message_values(const Json& record, const Json& payload) {
  MessageValues values;
  values.command = value_or(record, "command", values.command);
  values.target = value_or(record, "target", values.target);
  values.skier_name_raw = value_or(payload, "athleteName", values.skier_name_raw);
  values.skier_pass = text_form_or_empty(payload, "passNumber");
  values.skier_speed = text_form_or_empty(payload, "speed");
  values.skier_rope = text_form_or_empty(payload, "rope");
  values.skier_score = value_or(payload, "score", values.skier_score);
  values.athlete_event = value_or(payload, "athleteEvent", values.athlete_event);
  values.round_number = value_or(payload, "round", values.round_number);
  values.athlete_region = value_or(payload, "athleteRegion", values.athlete_region);
  values.athlete_division = value_or(payload, "athleteDivision", values.athlete_division);
  return values;
}

// Only null and the empty text fail, so 0, false and an empty object all count as non-empty.
bool is_non_empty(const Json& value) {
  if (value.is_null()) return false;
  return !value.is_string() || !value.get_ref<const std::string&>().empty();
}

Json spoken_name(const Json& skier_name) {
  if (!skier_name.is_string()) return skier_name;
  const auto& name = skier_name.get_ref<const std::string&>();
  const auto comma = name.find(',');
  if (comma == std::string::npos) return skier_name;
  // Only the first comma splits: "A, B, C" becomes "B, C A". "Doe," gives " Doe", with a leading
  // space, because the first part is empty.
  const std::string last = trim_white_space(std::string_view(name).substr(0, comma));
  const std::string first = trim_white_space(std::string_view(name).substr(comma + 1));
  return first + " " + last;
}

// A text code always comes back as a text, namely the lookup's answer, which may be the code
// itself.
Json spoken_code(const Json& code, std::string (*lookup)(std::string_view)) {
  if (!code.is_string()) return code;
  return lookup(code.get_ref<const std::string&>());
}

}  // namespace tamsel
