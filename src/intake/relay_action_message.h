#pragma once
// The action message the relay hands on for an accepted legacy line.
#include <string>

#include "core/json.h"

namespace tamsel {

// The relay layout: "event", "source", "target", "command", "comment",
// "skierName", "skierPass", "skierSpeed", "skierRope", "zel_message",
// "zel_payload", in that order. The flat copies of the skier stay blank
// ("DoNotShow" for the name): the composer reads the payload only.
Json make_relay_action_message(const std::string& target, const std::string& kind, Json payload);

}  // namespace tamsel
