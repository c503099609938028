#pragma once
// How values fill the {name} placeholders of every log, console, status,
// spoken and OBS text: texts go in as they are, everything else in its
// rendered form (the notation the test files are written in).
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tamsel {

// The rendered form: texts quoted, 2 and 2.0 kept apart, True/False/None,
// mappings in insertion order.
std::string render(const Json& value);

// A placeholder's text: a text unchanged, any other value rendered.
std::string text_form(const Json& value);

// A failure's description.
std::string text_form(const std::exception& failure);

// A text in quotes with escapes: 'Doe, Jane', "O'Neil", '\xa0'.
std::string quoted_form(std::string_view text);

// Shortest round-trip form of a double: 105.0, 0.1, 1e+16, 2.5e-07, -0.0, inf, nan.
std::string render_double(double value);

// A fixed group of values: ('E1', 'LAKE 1'), ('E1',), ().
std::string render_tuple(const std::vector<Json>& elements);

// An unordered group of values: {'a', 'b'}; empty: set().
std::string render_set(const std::vector<Json>& elements);

}  // namespace tamsel
