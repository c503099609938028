#pragma once
// The content of the two cache files, read from their text and checked for
// the shape the stores work on, so that a damaged or hand-edited file is
// refused (or, for the leaderboard, the entries that do not fit are left out)
// instead of failing later.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tamsel {

struct LeaderboardContent {
  // {event: {round: {division: {skier: score}}}}, scores as doubles.
  Json events;
  // The file was in the old form without the event level ({round: {division:
  // {skier: score}}}, every top-level key made of digits), now under "Slalom".
  bool converted = false;
  // What does not fit that shape, one description per entry left out, in the
  // order of the file; the entries beside them are kept.
  std::vector<std::string> left_out;
};

// Takes what fits from a leaderboard cache file, as it takes a file that
// mixes the old form and the current one. Throws std::runtime_error when the
// text is no JSON object, or when entries were left out and no score at all fits.
LeaderboardContent read_leaderboard_content(std::string_view text);

// {division: [name, ...]}. Throws std::runtime_error naming what does not fit.
Json read_start_list_content(std::string_view text);

// The text under which the stores file a name or a division: its text form;
// none for a missing value or an empty text.
std::optional<std::string> store_key(const Json& value);

}  // namespace tamsel
