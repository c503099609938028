#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel {

// White space as the feed's producers strip it: the Unicode White_Space
// characters plus the ASCII file, group, record and unit separators.
bool is_white_space(char32_t code_point);

// The text without white space at either end (the text is UTF-8).
std::string trim_white_space(std::string_view text);

// The longest line a feed may send (a relay line, a test-file line): one
// value larger than any real message, small enough to handle at once.
inline constexpr std::size_t MAX_FEED_LINE_BYTES = std::size_t{1} << 20;

// How many characters (code points; a byte that is not UTF-8 counts as one)
// the text holds.
std::size_t character_count(std::string_view text);

// The first `max_characters` characters of the text, never part of one.
std::string_view first_characters(std::string_view text, std::size_t max_characters);

// The most of one text a panel of the window shows: far more than any
// overlay text or announcement, little enough to lay out at once.
inline constexpr std::size_t MAX_PANEL_CHARACTERS = 10000;

// The text as a panel shows it: unchanged up to `max_characters`
// characters, else its first ones and " … [<n> more characters]".
std::string cut_for_display(std::string_view text, std::size_t max_characters = MAX_PANEL_CHARACTERS);

}  // namespace tamsel
