#include <stdexcept>

#include "core/render.h"
#include "output/voice_tls_transport.h"

namespace tamsel {

ServiceAddress parse_service_address(const std::string& url, const std::string& scheme) {
  const std::string prefix = scheme + "://";
  // A case-sensitive prefix test, because rfind from position 0 can match only at the start.
  if (url.rfind(prefix, 0) != 0) throw std::invalid_argument(quoted_form(url) + " does not start with " + prefix);
  const std::string rest = url.substr(prefix.size());
  const std::size_t slash = rest.find_first_of("/?");
  const std::string authority = rest.substr(0, slash);
  ServiceAddress address;
  // A target that is only a query gets the root path in front.
  const std::string_view path = slash == std::string::npos ? std::string_view() : std::string_view(rest).substr(slash);
  address.target = path.empty() || path.front() == '?' ? std::string("/").append(path) : std::string(path);
  // A bracketed IPv6 literal keeps its colons: [::1]:8443.
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  // A colon before the closing bracket belongs to the address, so "[::1]" has no port and
  // "[::1]:8443" has port 8443.
  const bool has_port = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  address.host = authority.substr(0, has_port ? colon : std::string::npos);
  address.port = has_port ? authority.substr(colon + 1) : "443";
  if (address.host.size() > 1 && address.host.front() == '[' && address.host.back() == ']')
    address.host = address.host.substr(1, address.host.size() - 2);
  if (address.host.empty() || address.port.empty() ||
      address.port.find_first_not_of("0123456789") != std::string::npos || address.host.find('@') != std::string::npos)
    throw std::invalid_argument(quoted_form(url) + " is not a valid " + scheme + " address");
  return address;
}

}  // namespace tamsel
