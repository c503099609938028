/*
 * Takes in an action message as a JSON object or as JSON text, finds its payload object, and
 * prints the three console lines that head its processing.
 */
#include "announcer/action_record.h"

#include "core/application_logger.h"
#include "core/console.h"
#include "core/json_input.h"
#include "core/render.h"

namespace tamsel {

namespace {

// A missing key gives a null Json instead of throwing, so the heading prints whatever text_form
// makes of null.
Json member_or_absent(const Json& record, const char* key) {
  const auto found = record.find(key);
  return found == record.end() ? Json() : *found;
}

}  // namespace

std::optional<Json> accept_action_message(const Json& data) {
  if (data.is_object()) return data;
  if (!data.is_string()) return std::nullopt;
  const auto& text = data.get_ref<const std::string&>();
  // Parsing does not throw here; a failure comes back as a discarded value.
  Json parsed = parse_json_or_discarded(text);
  if (parsed.is_discarded()) {
    log_message("Received data " + text + " is not valid JSON.");
    return std::nullopt;
  }
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

void print_record_heading(const Json& record, const Json& source) {
  console_line("PROCESS ZEL [" + text_form(source) + "]: " + text_form(member_or_absent(record, "zel_message")));
  console_line("TARGET: " + text_form(member_or_absent(record, "target")));
  Json keys = Json::array();
  if (const Json* payload = payload_object(record)) {
    // Only the keys are listed, in the payload's iteration order; a missing or non-object payload
    // leaves the list empty.
    for (const auto& [key, value] : payload->items()) keys.push_back(key);
  }
  console_line("PAYLOAD KEYS: " + render(keys));
}

const Json* payload_object(const Json& record) {
  const auto found = record.find("zel_payload");
  return found != record.end() && found->is_object() ? &*found : nullptr;
}

}  // namespace tamsel
