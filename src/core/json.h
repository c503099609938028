#pragma once
// The one JSON value type of the program: objects keep their keys in insertion
// order, and whole numbers stay apart from doubles (58 is not 58.0).
#include <nlohmann/json.hpp>

namespace tamsel {
using Json = nlohmann::ordered_json;
}  // namespace tamsel
