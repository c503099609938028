#pragma once
// The total buoy count of a slalom score string such as "3.00 @ 58 / 11.25":
// six buoys per 3 km/h step above 25 km/h, six per rope length of the
// shortening table longer than the final rope, plus the buoys scored.
#include <array>
#include <optional>
#include <string>

#include "core/json.h"

namespace tamsel {

// Rope lengths in metres, longest first.
inline constexpr std::array<double, 10> shortening_lengths{23.56, 18.25, 16.0, 14.25, 13.0,
                                                           12.0,  11.25, 10.75, 10.25, 9.75};

// The total, or the description of the first step that could not be read.
struct SlalomTotal {
  std::optional<double> total;
  std::string failure;  // "" when total holds a value
};

// The one computation behind the composer's variant below, the leaderboard's
// recording of a score, and Leaderboard::calculate_from_score_string, which
// fails where this gives the failure's description.
SlalomTotal compute_slalom_total(const Json& score_string);

// The composer's variant: the total, or the empty total (no value) for any
// score string it cannot read. Never fails.
std::optional<double> calculate_from_score_string(const Json& score_string);

}  // namespace tamsel
