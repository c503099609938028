#pragma once
// Which addresses of a range accept a TCP connection on a port, and the
// dotted IPv4 texts as numbers for walking the range.
#include <cstdint>
#include <string>
#include <vector>

#include "Toskar/utilities/hyperdeck_link.h"

namespace tamsel {

// Tries every address from `ip_start` to `ip_end`, both included, in
// ascending order, each with a connect time-out of `timeout` seconds, and
// returns those that accepted. Nothing is sent. A start above the end tries
// nothing. Throws std::invalid_argument for a range end that is not an IPv4 text.
std::vector<std::string> scan_port_9993(const std::string& ip_start, const std::string& ip_end, unsigned short port,
                                        double timeout = 1.0, const HyperDeckContext& context = {});

// a.b.c.d as a·2^24 + b·2^16 + c·2^8 + d. A part above 255 carries into the
// part before it (10.0.0.256 is 10.0.1.0). Throws std::invalid_argument when
// the text is not four dot-separated decimal parts or the sum leaves 32 bits.
std::uint32_t ip_to_int(const std::string& ip);

// The number's four bytes, most significant first, joined by dots.
std::string int_to_ip(std::uint32_t num);

}  // namespace tamsel
