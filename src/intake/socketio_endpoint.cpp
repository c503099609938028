#include "intake/socketio_endpoint.h"

#include <limits>
#include <stdexcept>

#include "core/render.h"

namespace tamsel {

namespace {

const char* const SECTION = "scoringService";

[[noreturn]] void refuse(const std::string& what) {
  throw std::runtime_error(what + " in the \"" + SECTION + "\" object of " + SETTINGS_FILE);
}

}  // namespace

SocketIoEndpoint read_scoring_service_endpoint(const std::filesystem::path& settings_file) {
  const Json section = read_settings_section(SECTION, settings_file);
  SocketIoEndpoint endpoint;
  endpoint.host = setting_text(section, "host", "");
  if (endpoint.host.empty()) refuse("no scoring-service host is set: add \"host\"");
  const auto port = section.find("port");
  if (port != section.end()) {
    const long long number = whole_number(*port).value_or(0);
    if (number < 1 || number > std::numeric_limits<unsigned short>::max()) {
      refuse("the port " + render(*port) + " is not a TCP port (1 to 65535)");
    }
    endpoint.port = static_cast<unsigned short>(number);
  }
  const auto ca_file = section.find("caFile");
  if (ca_file != section.end()) {
    if (!ca_file->is_string()) refuse("\"caFile\" " + render(*ca_file) + " is not a file name");
    const auto& name = ca_file->get_ref<const std::string&>();
    endpoint.ca_file = std::filesystem::path(std::u8string(name.begin(), name.end()));
  }
  return endpoint;
}

}  // namespace tamsel
