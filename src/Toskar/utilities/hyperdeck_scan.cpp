/*
 * Finds which IPv4 addresses of an inclusive range accept a TCP connection on a port, walking the
 * range as 32-bit numbers and turning each back into dotted text. Every attempt goes through the
 * context's connector and is reported on its console. A connection that opens is dropped at once
 * and its address kept.
 */
#include "Toskar/utilities/hyperdeck_scan.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace tamsel {

namespace {

std::chrono::milliseconds connect_time_out(double timeout) {
  // NaN, infinity and negative values are refused; seconds round to the nearest millisecond, so
  // 0.0004 gives 0.
  if (!std::isfinite(timeout) || timeout < 0) throw std::invalid_argument("The connect time-out must be 0 seconds or more");
  return std::chrono::milliseconds(std::llround(timeout * 1000.0));
}

// One decimal part of a dotted address text.
std::uint64_t read_part(std::string_view part, const std::string& ip) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars takes digits only, with no sign or blank, so an empty part, a part followed by
  // other characters such as "1a", or one too large for 64 bits is refused.
  if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
    throw std::invalid_argument("Not an IPv4 address: " + ip);
  }
  return value;
}

}  // namespace

std::vector<std::string> scan_port_9993(const std::string& ip_start, const std::string& ip_end, unsigned short port,
                                        double timeout, const HyperDeckContext& context) {
  const std::uint64_t first = ip_to_int(ip_start);
  const std::uint64_t last = ip_to_int(ip_end);
  const std::chrono::milliseconds bound = connect_time_out(timeout);
  std::vector<std::string> responsive;
  for (std::uint64_t number = first; number <= last; ++number) {
    const std::string ip = int_to_ip(static_cast<std::uint32_t>(number));
    context.console_line("Try: " + ip);
    try {
      // The returned link is a temporary, so the connection closes as soon as it has opened.
      context.connector_to_use().connect(ip, port, bound);
    } catch (const HyperDeckError&) {
      continue;
    }
    responsive.push_back(ip);
    context.console_line("Success: " + ip);
  }
  return responsive;
}

std::uint32_t ip_to_int(const std::string& ip) {
  const std::string_view text(ip);
  std::uint64_t sum = 0;
  std::size_t start = 0;
  for (int index = 0; index < 4; ++index) {
    const std::size_t dot = text.find('.', start);
    const bool last = index == 3;
    // The first three parts must end at a dot and the fourth must not, so "1.2.3" and "1.2.3.4.5"
    // both fail.
    if (last != (dot == std::string_view::npos)) throw std::invalid_argument("Not an IPv4 address: " + ip);
    const std::uint64_t part = read_part(text.substr(start, last ? std::string_view::npos : dot - start), ip);
    if (part > std::numeric_limits<std::uint32_t>::max()) throw std::invalid_argument("Beyond the IPv4 range: " + ip);
    // The check on the part keeps this shift from losing bits: a part up to 2^32−1 shifted by 24
    // still fits in 64 bits.
    sum += part << (8 * (3 - index));
    if (sum > std::numeric_limits<std::uint32_t>::max()) throw std::invalid_argument("Beyond the IPv4 range: " + ip);
    start = dot + 1;
  }
  return static_cast<std::uint32_t>(sum);
}

std::string int_to_ip(std::uint32_t num) {
  std::string ip;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!ip.empty()) ip += '.';
    ip += std::to_string((num >> shift) & 0xFFU);
  }
  return ip;
}

}  // namespace tamsel
