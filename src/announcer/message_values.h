#pragma once
// The working values that the composer takes from one action message and its
// payload, with their defaults, and the small tests it applies to them.
#include <string>

#include "core/json.h"

namespace tamsel {

struct MessageValues {
  Json command = "";
  Json target = "unspecified";
  // The name as received: the key of every leaderboard call.
  Json skier_name_raw = "";
  // Text forms of the payload's values.
  std::string skier_pass;
  std::string skier_speed;
  std::string skier_rope;
  // As received, text or number.
  Json skier_score = "";
  Json athlete_event = "";
  Json round_number = "";
  Json athlete_region = "";
  // The payload's division, which a "pass_data" makes the current one.
  Json athlete_division = "";
};

// The values of `record` and its payload object; a missing key takes its default.
MessageValues take_message_values(const Json& record, const Json& payload);

// Neither the empty text nor absent.
bool is_non_empty(const Json& value);

// "Doe, Jane" as spoken, "Jane Doe": split at the first comma, each part
// trimmed. A name without a comma, or one that is not a text, stays as it is.
Json spoken_name(const Json& skier_name);

// A division or region code through its lookup; a value that is not a text
// (absent included) stays as it is.
Json spoken_code(const Json& code, std::string (*lookup)(std::string_view));

}  // namespace tamsel
