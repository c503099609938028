/*
 * Builds the single voice line on the peer board from three parts: the settings' choice of voice,
 * the voice's reported state and the last sound-output failure. Each setter stores its part under
 * the mutex and then calls show, which rebuilds the whole line from all parts, so a later report
 * never hides an earlier one of another kind.
 */
#include "app/voice_line.h"

#include <chrono>

namespace tamsel {

// The settings' choice wins over the reported state; only the fallback carries a hint, and only
// when a reason was given.
PeerState voice_peer_state(const VoiceState& state, bool local_chosen) {
  if (local_chosen) return voice_state(VoiceMode::local, state.since);
  if (state.online) return voice_state(VoiceMode::online, state.since);
  PeerState shown = voice_state(VoiceMode::local_fallback, state.since);
  if (!state.reason.empty()) shown.hint = "the online voice failed: " + state.reason;
  return shown;
}

void VoiceLine::choose_local(bool local_chosen, const std::string& settings_problem) {
  const std::lock_guard lock(mutex_);
  local_chosen_ = local_chosen;
  settings_problem_ = settings_problem;
  show();
}

void VoiceLine::show_voice(const VoiceState& state) {
  const std::lock_guard lock(mutex_);
  voice_ = state;
  show();
}

void VoiceLine::show_output(const std::string& failure) {
  const std::lock_guard lock(mutex_);
  output_failure_ = failure;
  output_since_ = std::chrono::system_clock::now();
  show();
}

// Runs with mutex_ held. A stored output failure replaces the voice state entirely; an empty
// failure, from a sound that played, lets the voice state show again.
void VoiceLine::show() {
  if (!output_failure_.empty()) {
    board_.show_peer_state(Peer::voice, {"sound output failed: " + output_failure_, PeerTone::fault, output_since_});
    return;
  }
  PeerState shown = voice_peer_state(voice_, local_chosen_);
  if (!settings_problem_.empty()) {
    // A misspelt engine must not pass unseen.
    shown.tone = PeerTone::fault;
    shown.hint = settings_problem_;
  }
  board_.show_peer_state(Peer::voice, shown);
}

}  // namespace tamsel
