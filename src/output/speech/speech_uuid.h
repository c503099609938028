#pragma once
#include <string>

namespace tamsel {

// A fresh random (version 4) UUID as 32 lower-case hexadecimal digits, no dashes.
std::string uuid4_hex();

}  // namespace tamsel
