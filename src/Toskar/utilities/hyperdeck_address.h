#pragma once
// Dotted IPv4 texts as numbers, for walking an address range.
#include <cstdint>
#include <string>

namespace tamsel {

// a.b.c.d as a·2^24 + b·2^16 + c·2^8 + d. A part above 255 carries into the
// part before it (10.0.0.256 is 10.0.1.0). Throws std::invalid_argument when
// the text is not four dot-separated decimal parts or the sum leaves 32 bits.
std::uint32_t ip_to_int(const std::string& ip);

// The number's four bytes, most significant first, joined by dots.
std::string int_to_ip(std::uint32_t num);

}  // namespace tamsel
