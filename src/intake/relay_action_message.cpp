/*
 * Builds the action message the relay forwards for an accepted legacy line: fixed relay fields,
 * the target, and the kind with its payload.
 */
#include "intake/relay_action_message.h"

#include <utility>

namespace tamsel {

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
  // The payload is moved in, so a large payload is not copied again.
  message["zel_payload"] = std::move(payload);
  return message;
}

}  // namespace tamsel
