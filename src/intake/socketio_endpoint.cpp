#include "intake/socketio_endpoint.h"

#include <optional>
#include <stdexcept>

#include "core/render.h"
#include "core/path_text.h"

namespace tamsel {

namespace {

[[noreturn]] void refuse(const SettingsSection& section, const std::string& what) {
  throw std::runtime_error(what + " in the \"" + SCORING_SERVICE_SECTION + "\" object of " + section.file);
}

}  // namespace

SocketIoEndpoint read_scoring_service_endpoint(const SettingsSection& section) {
  SocketIoEndpoint endpoint;
  endpoint.host = setting_text(section, "host", "");
  if (endpoint.host.empty()) refuse(section, "no scoring-service host is set: add \"host\"");
  const auto port = section.values.find("port");
  if (port != section.values.end()) {
    // Refused rather than defaulted: the operator asked for this service now,
    // and 5443 in its place would reach some other service of that host.
    const std::optional<unsigned short> number = tcp_port(*port);
    if (!number) refuse(section, "the port " + render(*port) + " is not a TCP port (1 to 65535)");
    endpoint.port = *number;
  }
  const auto ca_file = section.values.find("caFile");
  if (ca_file != section.values.end()) {
    if (!ca_file->is_string()) refuse(section, "\"caFile\" " + render(*ca_file) + " is not a file name");
    const auto& name = ca_file->get_ref<const std::string&>();
    endpoint.ca_file = path_from_text(name);
  }
  return endpoint;
}

}  // namespace tamsel
