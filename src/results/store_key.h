#pragma once
#include <optional>
#include <string>

#include "core/json.h"

namespace tamsel {

// The text under which the stores file a name or a division: its text form;
// none for a missing value or an empty text.
std::optional<std::string> store_key(const Json& value);

}  // namespace tamsel
