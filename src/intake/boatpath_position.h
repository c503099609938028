#pragma once
// The boat's position in a "boatpath_position" payload.
#include <optional>

#include "core/json.h"

namespace tamsel {

// The positions at which the boat enters the course; both ends belong to it.
inline constexpr double COURSE_ENTRY_FIRST = -56.0;
inline constexpr double COURSE_ENTRY_LAST = -52.0;

// The position as a number: a JSON number, a text that reads as a decimal
// number with white space around it allowed (nan and inf included, as the
// monitor writes them), true and false as 1 and 0. None for anything else,
// null included.
std::optional<double> position_value(const Json& position);

// Below the first or above the last entry position; nan is neither.
bool outside_course_entry(double position);

}  // namespace tamsel
