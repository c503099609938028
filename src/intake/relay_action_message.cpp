#include "intake/relay_action_message.h"

namespace tamsel {

Json make_relay_action_message(const std::string& target, const std::string& kind, const Json& payload) {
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
  message["zel_payload"] = payload;
  return message;
}

}  // namespace tamsel
