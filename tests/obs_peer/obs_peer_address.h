#pragma once
// Where the real OBS Studio of tests/peers/obs/run-obs-peer.sh listens:
// OBS_PEER_HOST, OBS_PEER_PORT and OBS_PEER_PASSWORD, set by the runner.
#include <cstdlib>
#include <string>

#include "output/obs/obs_connection.h"

namespace tamsel::testing {

inline std::string peer_setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Empty host when this program runs without the peer.
inline ObsConnection peer_obs() {
  ObsConnection connection;
  connection.host = peer_setting("OBS_PEER_HOST");
  connection.port = static_cast<unsigned short>(std::atoi(peer_setting("OBS_PEER_PORT").c_str()));
  connection.password = peer_setting("OBS_PEER_PASSWORD");
  return connection;
}

inline constexpr const char* NO_PEER = "no OBS peer: run this program through tests/peers/obs/run-obs-peer.sh run -- <program>";

}  // namespace tamsel::testing
