#pragma once
// The content of the two cache files, read from their text and checked for
// the shape the stores work on, so that a damaged or hand-edited file is
// refused whole instead of failing later.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tamsel {

// {event: {round: {division: {skier: score}}}}, scores as doubles. A file in
// the old form without the event level ({round: {division: {skier: score}}},
// every top-level key made of digits) comes back under "Slalom" with
// `converted` set. Throws std::runtime_error naming what does not fit.
Json read_leaderboard_content(std::string_view text, bool& converted);

// {division: [name, ...]}. Throws std::runtime_error naming what does not fit.
Json read_start_list_content(std::string_view text);

// The text under which the stores file a name or a division: its text form;
// none for a missing value or an empty text.
std::optional<std::string> store_key(const Json& value);

}  // namespace tamsel
