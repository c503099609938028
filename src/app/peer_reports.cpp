/*
 * Maps the OBS writer's and the relay's reports onto the console's PeerState lines, adding a setup
 * hint wherever OBS cannot be used.
 */
#include "app/peer_reports.h"

#include "output/obs/obs_writer.h"

namespace tamsel {

PeerState obs_peer_state(const ObsStateChange& change) {
  switch (change.state) {
    case ObsState::connected:
      return obs_state(ObsLink::connected, change.since);
    case ObsState::unreachable:
      // A timed-out failure is told apart from other unreachable ones; a refusal is either a
      // missing or a rejected password.
      return obs_state(change.failure == ObsFailureKind::timed_out ? ObsLink::timed_out : ObsLink::unreachable,
                       change.since);
    case ObsState::refused:
      return obs_state(change.failure == ObsFailureKind::password_missing ? ObsLink::password_missing
                                                                          : ObsLink::password_refused,
                       change.since);
    case ObsState::not_configured:
      break;
  }
  // not_configured, and any value the switch does not return for, end on the not-configured line.
  return obs_state(ObsLink::not_configured, change.since);
}

namespace {

constexpr const char* kObsSetupHint = "open Connections to set up OBS";

}  // namespace

PeerState with_setup_hint(PeerState state) {
  // Only a state that is not good and carries no hint of its own gets the setup hint.
  if (state.tone != PeerTone::good && state.hint.empty()) state.hint = kObsSetupHint;
  return state;
}

PeerState obs_first_state(bool password_known, WallTime now) {
  if (password_known) return unknown_state(now);
  return {"no password set", PeerTone::idle, now, kObsSetupHint};
}

PeerState relay_peer_state(const SocketIORelayServer::ListenState& state, WallTime now) {
  // The connection count is narrowed to int for the listening line.
  if (state.listening) return relay_listening_state(static_cast<int>(state.connections), now);
  return relay_not_listening_state(state.reason, now);
}

}  // namespace tamsel
