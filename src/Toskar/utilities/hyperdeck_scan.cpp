#include "Toskar/utilities/hyperdeck_scan.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "Toskar/utilities/hyperdeck_address.h"

namespace tamsel {

namespace {

std::chrono::milliseconds connect_time_out(double timeout) {
  if (!std::isfinite(timeout) || timeout < 0) throw std::invalid_argument("The connect time-out must be 0 seconds or more");
  return std::chrono::milliseconds(std::llround(timeout * 1000.0));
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
      context.connector_to_use().connect(ip, port, bound);
    } catch (const HyperDeckError&) {
      continue;
    }
    responsive.push_back(ip);
    context.console_line("Success: " + ip);
  }
  return responsive;
}

}  // namespace tamsel
