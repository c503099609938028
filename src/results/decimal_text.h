#pragma once
#include <optional>
#include <string_view>

namespace tamsel {

// `text` read as a decimal number (optional sign, digits, optional fraction,
// optional exponent, white space around it); none when it is not one or lies
// beyond a double's range.
std::optional<double> read_decimal_text(std::string_view text);

}  // namespace tamsel
