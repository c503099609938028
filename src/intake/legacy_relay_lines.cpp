/*
 * Checks one line from a legacy relay connection, shaped "target-kind: {json}", and turns it into
 * a relay action message, logging each step. check_legacy_line parses and filters in a fixed
 * order, and boatpath_position payloads must also pass the position check.
 * legacy_line_decode_fault and dropped_lines_line word the log lines for a line that is not UTF-8
 * and for the lines that arrived behind it. A verdict carries its log lines, and carries an action
 * message only when every check passes.
 */
#include "intake/legacy_relay_lines.h"

#include <algorithm>
#include <utility>

#include "core/json_input.h"
#include "core/render.h"
#include "core/text.h"
#include "core/utf8.h"
#include "intake/boatpath_position.h"

namespace tamsel {

namespace {

// How much of the lines dropped behind an undecodable line the log shows.
constexpr std::size_t DROPPED_LINES_SHOWN_BYTES = 60;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The log line that drops a "boatpath_position" payload, or "" when it may pass.
std::string boatpath_position_fault(const Json& payload) {
  // The caller has already made sure the payload is an object; "time" only has to be present, of
  // any kind.
  if (!payload.contains("position") || !payload.contains("time")) {
    return "Ignored invalid boatpath_position: " + text_form(payload);
  }
  const std::optional<double> position = position_value(payload["position"]);
  if (!position) return "Ignored boatpath_position with invalid position: " + text_form(payload);
  if (outside_course_entry(*position)) return "Ignored boatpath_position outside -56/-52 range: \n" + text_form(payload);
  return {};
}

// The relay layout: "event", "source", "target", "command", "comment",
// "skierName", "skierPass", "skierSpeed", "skierRope", "zel_message",
// "zel_payload", in that order. The flat copies of the skier stay blank
// ("DoNotShow" for the name): the composer reads the payload only.
Json make_relay_action_message(const std::string& target, const std::string& kind, Json payload) {
  Json message = Json::object();
  message["event"] = "EXCHANGE";
  message["source"] = "RelayServer";
  message["target"] = target;
  message["command"] = "zel_message";
  message["comment"] = "Van_Trel";
  message["skierName"] = "DoNotShow";
  message["skierPass"] = "";
  message["skierSpeed"] = "";
  message["skierRope"] = "";
  message["zel_message"] = kind;
  message["zel_payload"] = std::move(payload);
  return message;
}

}  // namespace

// The checks in order; a line that fails one is dropped with the line that says why.
LegacyLineVerdict check_legacy_line(const std::string& line) {
  LegacyLineVerdict verdict;
  std::vector<std::string>& log = verdict.log_lines;
  // Every line is logged first, including those dropped below.
  log.push_back("FROM LEGACY: " + line);
  // Only the first colon splits, so the JSON may hold colons of its own, as in "a-b:
  // {\"t\":\"1:2\"}".
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) {
    log.push_back("Failed to split message on colon: " + line);
    return verdict;
  }
  const std::string event_type = trim_white_space(std::string_view(line).substr(0, colon));
  const std::string json_str = trim_white_space(std::string_view(line).substr(colon + 1));
  log.push_back("DID BEFORE:" + event_type + " : " + json_str);

  Json payload;
  // Parsing comes before the event-type checks, so a connect_confirm line with broken JSON is
  // logged as a parse failure.
  try {
    payload = parse_json(json_str);
  } catch (const Json::parse_error& failure) {
    log.push_back("Failed to parse JSON: " + text_form(failure));
    return verdict;
  }
  // The match is on a substring anywhere in the event type, not on the whole type.
  if (contains(event_type, "connect_confirm")) {
    log.push_back("Ignored event type: " + event_type);
    return verdict;
  }
  // The first hyphen splits: "scoreboard-boatpath_position" gives target "scoreboard", and "a-b-c"
  // gives target "a" with kind "b-c".
  const std::size_t hyphen = event_type.find('-');
  if (hyphen == std::string::npos) {
    log.push_back("Ignored event without target separator: " + event_type);
    return verdict;
  }
  const std::string target = trim_white_space(std::string_view(event_type).substr(0, hyphen));
  const std::string kind = trim_white_space(std::string_view(event_type).substr(hyphen + 1));
  log.push_back("Event Type - zelMessage: " + event_type);
  log.push_back("Parsed Dict (zelMessage content): " + text_form(payload));

  if (!payload.is_object()) {
    log.push_back("Ignored payload because it is not a dictionary: " + text_form(payload));
    return verdict;
  }
  // The position check runs before the allowed-kind check, and its fault line is the one logged.
  if (kind == "boatpath_position") {
    if (std::string fault = boatpath_position_fault(payload); !fault.empty()) {
      log.push_back(std::move(fault));
      return verdict;
    }
  }
  // The kind must equal an allowed entry exactly, after trimming.
  if (std::find(ALLOWED_ZEL_MESSAGES.begin(), ALLOWED_ZEL_MESSAGES.end(), kind) == ALLOWED_ZEL_MESSAGES.end()) {
    log.push_back("Ignored unsupported ZEL message: " + kind);
    return verdict;
  }
  // This is the only place the action message is set; every earlier return leaves the verdict
  // without one.
  verdict.action_message = make_relay_action_message(target, kind, std::move(payload));
  return verdict;
}

std::string legacy_line_decode_fault(std::string_view line) {
  const std::size_t pos = find_invalid_utf8(line);
  // Valid UTF-8 gives "", meaning there is nothing to report.
  if (pos == std::string_view::npos) return {};
  const auto byte = static_cast<unsigned char>(line[pos]);
  const char* digits = "0123456789abcdef";
  // The byte is shown as two lowercase hex digits at its zero-based byte offset: 0xC0 at offset 5
  // reads "invalid UTF-8 byte 0xc0 at position 5 of the line".
  return std::string("Failed to decode TCP message: invalid UTF-8 byte 0x") + digits[byte >> 4] +
         digits[byte & 0xFU] + " at position " + text_form(Json(pos)) + " of the line";
}

std::string dropped_lines_line(std::string_view unread) {
  std::size_t lines = 0;
  std::size_t first_line = std::string_view::npos;
  // Only lines ended by a line feed are counted; a tail still waiting for its line feed is not.
  for (std::size_t begin = 0, line_feed = 0; (line_feed = unread.find('\n', begin)) != std::string_view::npos;
       begin = line_feed + 1) {
    // Blank or all-white lines are neither counted nor used as the start of the quoted excerpt.
    if (trim_white_space(unread.substr(begin, line_feed - begin)).empty()) continue;
    if (first_line == std::string_view::npos) first_line = begin;
    ++lines;
  }
  // With no counted line there is nothing to report, so the result is "".
  if (lines == 0) return {};
  // The excerpt starts at the first non-blank line and runs up to 60 bytes, so it may reach across
  // later lines and into the unfinished tail.
  return "Dropped " + text_form(Json(lines)) + (lines == 1 ? " line" : " lines") +
         " received behind the undecodable line, beginning " +
         quoted_form(unread.substr(first_line, DROPPED_LINES_SHOWN_BYTES));
}

}  // namespace tamsel
