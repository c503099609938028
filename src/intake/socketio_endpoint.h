#pragma once
// Where the scoring service's Socket.IO endpoint is: the "scoringService"
// object of the settings file, {"host": ..., "port": 5443, "caFile": ...}.
#include <filesystem>
#include <string>

#include "core/settings_section.h"

namespace tamsel {

inline constexpr unsigned short SCORING_SERVICE_PORT = 5443;

struct SocketIoEndpoint {
  std::string host;
  unsigned short port = SCORING_SERVICE_PORT;
  // Certificates trusted besides the system's, for a service with its own
  // certificate authority; empty for none.
  std::filesystem::path ca_file;
};

// The endpoint in `settings_file`, read afresh on every call so that a
// corrected file takes effect at the next connection. Throws
// std::runtime_error with a description an operator can act on when no host
// is set or the port or CA file entry is not usable.
SocketIoEndpoint read_scoring_service_endpoint(const std::filesystem::path& settings_file = SETTINGS_FILE);

}  // namespace tamsel
