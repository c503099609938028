#pragma once
// Which addresses of a range accept a TCP connection on a port.
#include <string>
#include <vector>

#include "Toskar/utilities/hyperdeck_context.h"

namespace tamsel {

// Tries every address from `ip_start` to `ip_end`, both included, in
// ascending order, each with a connect time-out of `timeout` seconds, and
// returns those that accepted. Nothing is sent. A start above the end tries
// nothing. Throws std::invalid_argument for a range end that is not an IPv4 text.
std::vector<std::string> scan_port_9993(const std::string& ip_start, const std::string& ip_end, unsigned short port,
                                        double timeout = 1.0, const HyperDeckContext& context = {});

}  // namespace tamsel
