#pragma once
// The flat exchange record that the exchange builders start from: eighteen
// keys in a fixed order, source "Orvo_Tracker", no feed message inside.
#include <string>

#include "core/json.h"

namespace tamsel {

// "{event_match}.{target_suffix}", or `event_match` alone when the suffix is empty.
std::string build_target_name(const std::string& event_match, const std::string& target_suffix = "");

// A new record with every flat key in order: the target from `event_match` and
// `target_suffix`, `event_lake` as given, `comment`, and "" everywhere else.
Json build_exchange_base_message(const std::string& event_match, const Json& event_lake, const std::string& comment,
                                 const std::string& target_suffix = "");

}  // namespace tamsel
