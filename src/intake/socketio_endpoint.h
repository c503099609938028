#pragma once
// Where the scoring service's Socket.IO endpoint is: the "scoringService"
// object of the settings file, {"host": ..., "port": 5443, "caFile": ...}.
#include <filesystem>
#include <string>

#include "core/program_settings.h"

namespace tamsel {

inline constexpr unsigned short SCORING_SERVICE_PORT = 5443;
inline constexpr const char* SCORING_SERVICE_SECTION = "scoringService";

struct SocketIoEndpoint {
  std::string host;
  unsigned short port = SCORING_SERVICE_PORT;
  // Certificates trusted besides the system's, for a service with its own
  // certificate authority; empty for none.
  std::filesystem::path ca_file;
};

// The endpoint in the "scoringService" section. Throws
// std::runtime_error with a description an operator can act on when no host
// is set or the port or CA file entry is not usable.
SocketIoEndpoint read_scoring_service_endpoint(const SettingsSection& section);

}  // namespace tamsel
