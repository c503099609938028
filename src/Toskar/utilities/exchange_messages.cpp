/*
 * Turns a scoring or boat-path payload into a flat exchange record. Each public builder passes one
 * ExchangeKind table to build, which checks the kind's required keys, starts from
 * build_exchange_base_message and then overwrites the base record's "" values with the fields the
 * table lists. Values are read through taken, which yields "" for absent keys, so keys the table
 * does not name stay "" in the record. The payload is only read, never changed.
 */
#include "Toskar/utilities/exchange_messages.h"

#include <vector>

#include "core/render.h"

namespace tamsel {

// "M1" with suffix "cam" gives "M1.cam"; an empty suffix leaves "M1".
std::string build_target_name(const std::string& event_match, const std::string& target_suffix) {
  if (target_suffix.empty()) return event_match;
  return event_match + "." + target_suffix;
}

// Starts every key at "" apart from target, comment and eventLake, so the kind tables only need to
// list what a payload supplies.
Json build_exchange_base_message(const std::string& event_match, const Json& event_lake, const std::string& comment,
                                 const std::string& target_suffix) {
  Json message = Json::object();
  message["event"] = "EXCHANGE";
  message["source"] = "Orvo_Tracker";
  message["target"] = build_target_name(event_match, target_suffix);
  message["command"] = "";
  message["comment"] = comment;
  for (const char* key : {"skierName", "skierPass", "skierSpeed", "skierRope", "skierScore"}) message[key] = "";
  message["eventLake"] = event_lake;
  for (const char* key : {"athleteDivision", "athleteEvent", "athleteGender", "athleteId", "round", "driverId", "driverName"}) {
    message[key] = "";
  }
  return message;
}

namespace {

// How a record value comes from the payload; a missing payload key gives "".
enum class Take { copied, text_of };

// One record key filled from one payload key; `take` decides whether the value keeps its JSON type
// or becomes text.
struct Field {
  const char* record_key;
  const char* payload_key;
  Take take;
};

// `required` gates the whole record: any absent key makes build return nothing. `fields` is
// applied in order after the base record is made.
struct ExchangeKind {
  const char* comment;
  std::vector<const char*> required;
  std::vector<Field> fields;
};

// passNumber is not required, so a payload without it still builds, with skierPass "".
const ExchangeKind PASS_DATA{"Scoring pass_data",
                             {"athleteName", "speed", "rope"},
                             {{"skierName", "athleteName", Take::copied},
                              {"skierPass", "passNumber", Take::text_of},
                              {"skierSpeed", "speed", Take::text_of},
                              {"skierRope", "rope", Take::text_of},
                              {"athleteDivision", "athleteDivision", Take::copied},
                              {"athleteEvent", "athleteEvent", Take::text_of},
                              {"athleteGender", "athleteGender", Take::copied},
                              {"athleteId", "athleteId", Take::copied},
                              {"round", "round", Take::copied}}};

const ExchangeKind SCORING_SCORE{"Scoring scoring_data",
                                 {"athleteName", "speed", "rope"},
                                 {{"skierName", "athleteName", Take::copied},
                                  {"skierPass", "passNumber", Take::text_of},
                                  {"skierSpeed", "speed", Take::text_of},
                                  {"skierRope", "rope", Take::text_of},
                                  {"skierScore", "score", Take::copied},
                                  {"athleteEvent", "athleteEvent", Take::text_of},
                                  {"athleteId", "athleteId", Take::copied}}};

// position and time are required but not copied; the record takes only athleteEvent from the
// payload.
const ExchangeKind BOATPATH_POSITION{"Vantrel boatpath_position",
                                     {"position", "time"},
                                     {{"athleteEvent", "athleteEvent", Take::text_of}}};

// Unlike PASS_DATA, pass, speed and rope keep the types they came with, so a numeric speed stays a
// number.
const ExchangeKind BOATPATH_DATA{"Vantrel boatpath_data",
                                 {"athleteName", "speed", "rope"},
                                 {{"skierName", "athleteName", Take::copied},
                                  {"skierPass", "passNumber", Take::copied},
                                  {"skierSpeed", "speed", Take::copied},
                                  {"skierRope", "rope", Take::copied},
                                  {"athleteEvent", "athleteEvent", Take::text_of},
                                  {"athleteId", "athleteId", Take::copied},
                                  {"driverId", "driverId", Take::copied},
                                  {"driverName", "driverName", Take::copied}}};

// A payload that is not an object has no keys, so every kind with required keys returns nothing
// for it; a key whose value is null still counts as present.
bool has_key(const Json& payload, const char* key) { return payload.is_object() && payload.contains(key); }

// An absent key gives the text "", never null; copied keeps the value's JSON type, while text_of
// always gives a text.
Json taken(const Json& payload, const char* key, Take take) {
  if (!has_key(payload, key)) return "";
  const Json& value = payload.at(key);
  return take == Take::copied ? value : Json(text_form(value));
}

// The required check runs before anything is built, so a rejected payload costs no record.
std::optional<Json> build(const ExchangeKind& kind, const std::string& event_match, const Json& event_lake,
                          const Json& payload, const std::string& target_suffix) {
  for (const char* key : kind.required) {
    if (!has_key(payload, key)) return std::nullopt;
  }
  // The payload's "target" is read as text and appended to the comment with no separator: comment
  // "Scoring pass_data" and target "L1" give "Scoring pass_dataL1", while a missing target leaves
  // the comment as it is.
  const std::string target = taken(payload, "target", Take::text_of).get<std::string>();
  Json message = build_exchange_base_message(event_match, event_lake, kind.comment + target, target_suffix);
  // Listed fields overwrite the base record's "" values.
  for (const Field& field : kind.fields) message[field.record_key] = taken(payload, field.payload_key, field.take);
  return message;
}

}  // namespace

std::optional<Json> build_pass_data_message(const std::string& event_match, const Json& event_lake, const Json& payload,
                                            const std::string& target_suffix) {
  return build(PASS_DATA, event_match, event_lake, payload, target_suffix);
}

std::optional<Json> build_scoring_score_message(const std::string& event_match, const Json& event_lake,
                                                const Json& payload, const std::string& target_suffix) {
  return build(SCORING_SCORE, event_match, event_lake, payload, target_suffix);
}

std::optional<Json> build_boatpath_position_message(const std::string& event_match, const Json& event_lake,
                                                    const Json& payload, const std::string& target_suffix) {
  return build(BOATPATH_POSITION, event_match, event_lake, payload, target_suffix);
}

std::optional<Json> build_boatpath_data_message(const std::string& event_match, const Json& event_lake,
                                                const Json& payload, const std::string& target_suffix) {
  return build(BOATPATH_DATA, event_match, event_lake, payload, target_suffix);
}

}  // namespace tamsel
