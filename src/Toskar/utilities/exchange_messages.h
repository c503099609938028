#pragma once
// Flat exchange records made from a scoring or boat-path payload, one builder
// per feed kind that the legacy relay forwards. Each returns nothing when the
// payload lacks a key the kind needs (a key that is present counts, even when
// its value is null or empty); the payload is left as it was. Every builder
// starts from the flat base record: eighteen keys in a fixed order, source
// "Orvo_Tracker", no feed message inside.
#include <optional>
#include <string>

#include "core/json.h"

namespace tamsel {

// "{event_match}.{target_suffix}", or `event_match` alone when the suffix is empty.
std::string build_target_name(const std::string& event_match, const std::string& target_suffix = "");

// A new record with every flat key in order: the target from `event_match` and
// `target_suffix`, `event_lake` as given, `comment`, and "" everywhere else.
Json build_exchange_base_message(const std::string& event_match, const Json& event_lake, const std::string& comment,
                                 const std::string& target_suffix = "");

// Needs "athleteName", "speed", "rope"; pass, speed and rope become texts.
std::optional<Json> build_pass_data_message(const std::string& event_match, const Json& event_lake, const Json& payload,
                                            const std::string& target_suffix = "");

// Needs "athleteName", "speed", "rope"; carries the score as it came.
std::optional<Json> build_scoring_score_message(const std::string& event_match, const Json& event_lake,
                                                const Json& payload, const std::string& target_suffix = "");

// Needs "position", "time"; only the event is taken from the payload.
std::optional<Json> build_boatpath_position_message(const std::string& event_match, const Json& event_lake,
                                                    const Json& payload, const std::string& target_suffix = "");

// Needs "athleteName", "speed", "rope"; pass, speed and rope stay as they came.
std::optional<Json> build_boatpath_data_message(const std::string& event_match, const Json& event_lake,
                                                const Json& payload, const std::string& target_suffix = "");

}  // namespace tamsel
