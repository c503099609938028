#pragma once
// The checks of one legacy line "Target-MessageType: {json}" and the action
// message built from an accepted one. Pure: no socket, no log of their own;
// the relay writes the lines they return and hands the message on.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tamsel {

// The feed kinds the relay hands on; running orders never come this way.
inline constexpr std::array<std::string_view, 4> ALLOWED_ZEL_MESSAGES = {"pass_data", "boatpath_data",
                                                                         "scoring_score", "boatpath_position"};

// What the checks of one line found: the relay log lines they write, in
// order, and the action message (relay layout) when the line is accepted.
struct LegacyLineVerdict {
  std::vector<std::string> log_lines;
  std::optional<Json> action_message;
};

// Checks one trimmed, non-empty line, from "FROM LEGACY: {line}" to the last
// check; a line that fails one ends with the line that says why.
LegacyLineVerdict check_legacy_line(const std::string& line);

// "Failed to decode TCP message: {why}" for a received line that is not
// UTF-8, or "" when it is.
std::string legacy_line_decode_fault(std::string_view line);

// The log line naming the finished lines in `unread` that are dropped with
// the connection behind an undecodable line, or "" when there are none. The
// tail without a line feed is not counted: it was never a line.
std::string dropped_lines_line(std::string_view unread);

}  // namespace tamsel
