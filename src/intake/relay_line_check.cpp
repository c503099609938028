// The checks of one legacy line, in order; a line that fails one is logged
// and dropped, and the connection reads on.
#include <algorithm>
#include <utility>

#include "core/json_input.h"
#include "core/log_file.h"
#include "core/platform_memory.h"
#include "core/render.h"
#include "core/text.h"
#include "intake/boatpath_position.h"
#include "intake/relay_action_message.h"
#include "intake/socketio_relay_server.h"

namespace tamsel {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The log line that drops a "boatpath_position" payload, or "" when it may pass.
std::string boatpath_position_fault(const Json& payload) {
  // Both keys must be present before the position is read; a payload lacking either is dropped
  // whole.
  if (!payload.contains("position") || !payload.contains("time")) {
    return "Ignored invalid boatpath_position: " + text_form(payload);
  }
  // An empty result from position_value drops the line with its own message.
  const std::optional<double> position = position_value(payload["position"]);
  if (!position) return "Ignored boatpath_position with invalid position: " + text_form(payload);
  // A readable position is still dropped when outside_course_entry holds for it.
  if (outside_course_entry(*position)) return "Ignored boatpath_position outside -56/-52 range: \n" + text_form(payload);
  return {};
}

// Gives the memory of a long line's texts and value back once the line is
// handled, so that one huge line does not stay resident after it.
class LongLineMemory {
 public:
  // Only lines longer than MAX_LOGGED_MESSAGE_BYTES release memory; short lines cost nothing when
  // this goes.
  explicit LongLineMemory(std::size_t line_size) : long_line_(line_size > MAX_LOGGED_MESSAGE_BYTES) {}
  ~LongLineMemory() {
    if (long_line_) return_freed_memory();
  }
  LongLineMemory(const LongLineMemory&) = delete;
  LongLineMemory& operator=(const LongLineMemory&) = delete;

 private:
  bool long_line_;
};

}  // namespace

void SocketIORelayServer::process_legacy_message(const std::string& message) {
  // Declared first so it is destroyed last, after every local text and the payload below have been
  // freed.
  const LongLineMemory memory(message.size());
  log_message("FROM LEGACY: " + message);
  // Only the first colon splits: "A-boatpath_position: {"time":"1:02"}" gives event
  // "A-boatpath_position" and the JSON text after it, with the colon inside the JSON untouched.
  const std::size_t colon = message.find(':');
  if (colon == std::string::npos) {
    log_message("Failed to split message on colon: " + message);
    return;
  }
  const std::string event_type = trim_white_space(std::string_view(message).substr(0, colon));
  const std::string json_str = trim_white_space(std::string_view(message).substr(colon + 1));
  log_message("DID BEFORE:" + event_type + " : " + json_str);

  Json payload;
  try {
    // Parsed before the event type is checked, so a connect_confirm line with bad JSON is logged
    // as a parse failure.
    payload = parse_json(json_str);
  } catch (const Json::parse_error& failure) {
    log_message("Failed to parse JSON: " + text_form(failure));
    return;
  }
  // A substring test: any event type containing connect_confirm, with or without a target, is
  // dropped.
  if (contains(event_type, "connect_confirm")) {
    log_message("Ignored event type: " + event_type);
    return;
  }
  // The first hyphen splits target from kind: "B-boatpath_position" gives target "B" and kind
  // "boatpath_position"; any later hyphens stay in the kind.
  const std::size_t hyphen = event_type.find('-');
  if (hyphen == std::string::npos) {
    log_message("Ignored event without target separator: " + event_type);
    return;
  }
  const std::string target = trim_white_space(std::string_view(event_type).substr(0, hyphen));
  const std::string kind = trim_white_space(std::string_view(event_type).substr(hyphen + 1));
  log_message("Event Type - zelMessage: " + event_type);
  log_message("Parsed Dict (zelMessage content): " + text_form(payload));

  // Checked before the boatpath test, which looks up keys in the payload as an object.
  if (!payload.is_object()) {
    log_message("Ignored payload because it is not a dictionary: " + text_form(payload));
    return;
  }
  if (kind == "boatpath_position") {
    if (const std::string fault = boatpath_position_fault(payload); !fault.empty()) {
      log_message(fault);
      return;
    }
  }
  // The allow-list comes after the boatpath checks, so a bad boatpath payload is logged with its
  // own fault first.
  if (std::find(ALLOWED_ZEL_MESSAGES.begin(), ALLOWED_ZEL_MESSAGES.end(), kind) == ALLOWED_ZEL_MESSAGES.end()) {
    log_message("Ignored unsupported ZEL message: " + kind);
    return;
  }
  // The payload is moved into the message; it is not used after this.
  process_action_message(make_relay_action_message(target, kind, std::move(payload)));
}

void SocketIORelayServer::process_action_message(const Json& action_message) {
  log_message("AS BEFORE:'message' : " + text_form(action_message));
  // Without a handler the message is only logged.
  if (message_handler_) message_handler_(action_message);
}

}  // namespace tamsel
