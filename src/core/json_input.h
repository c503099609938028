#pragma once
// JSON from outside the program (relay lines, Socket.IO packets, OBS frames,
// cache and settings files) comes in through here: a value nested deeper than
// MAX_JSON_DEPTH is refused like invalid JSON, so that no walk, copy or
// destruction of a value can exhaust the stack or cost the square of its depth.
#include <cstddef>
#include <string_view>

#include "core/json.h"

namespace tamsel {

// Far deeper than any real message, settings or cache file; shared by the
// literal notation of test files.
inline constexpr std::size_t MAX_JSON_DEPTH = 500;

// The offset of the first bracket that opens a level deeper than `limit`
// (brackets inside strings do not count), or npos when there is none.
std::size_t find_too_deep_nesting(std::string_view text, std::size_t limit = MAX_JSON_DEPTH);

// `text` parsed as one JSON value. Throws Json::parse_error, and nothing
// else, when it is not JSON, nests deeper than MAX_JSON_DEPTH or holds a
// number beyond any double.
Json parse_json(std::string_view text);

// The same, with a discarded value instead of the throw; `limit` is the
// depth allowed (a wrapper such as a Socket.IO packet's array adds its own
// level to the MAX_JSON_DEPTH of what it carries).
Json parse_json_or_discarded(std::string_view text, std::size_t limit = MAX_JSON_DEPTH);

}  // namespace tamsel
