#pragma once
// The literal notation of test files: the notation in which values are
// rendered in log lines, read back. {'a': 1, 'b': [2.5, 'x', (3,)], 'c': None}
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/json.h"

namespace tamsel {

// A line that is not exactly one value of the notation; what() says what could not be read.
class LiteralError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one value that `line` holds: a mapping (keys in written order, a repeated
// key keeps its last value at its first place), a list (parenthesised sequences
// too), a text, a whole number, a double, True/False or None. Throws LiteralError.
Json read_literal(std::string_view line);

// `text` read as one number of the notation (optional sign, digits with an
// optional point and fraction, optional exponent; nothing else around it):
// a whole number or a double. None when it is not such a number.
std::optional<Json> read_number_literal(std::string_view text);

// `text` read as a decimal number (optional sign, digits, optional fraction,
// optional exponent, white space around it); none when it is not one or lies
// beyond a double's range.
std::optional<double> read_decimal_text(std::string_view text);

}  // namespace tamsel
