#pragma once
#include <string>
#include <string_view>

namespace tamsel {

// White space as the feed's producers strip it: the Unicode White_Space
// characters plus the ASCII file, group, record and unit separators.
bool is_white_space(char32_t code_point);

// The text without white space at either end (the text is UTF-8).
std::string trim_white_space(std::string_view text);

}  // namespace tamsel
