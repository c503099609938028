/*
 * Builds the flat exchange record: build_target_name joins the match and an optional suffix with a
 * dot ("M1" and "cam" give "M1.cam", an empty suffix gives "M1"), and build_exchange_base_message
 * sets eighteen keys, filling only target, comment and eventLake from its arguments.
 */
#include "Toskar/utilities/exchange_base_message.h"

namespace tamsel {

std::string build_target_name(const std::string& event_match, const std::string& target_suffix) {
  if (target_suffix.empty()) return event_match;
  return event_match + "." + target_suffix;
}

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

}  // namespace tamsel
