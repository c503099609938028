#pragma once
#include <mutex>
#include <string>
#include <utility>

#include "app/peer_status.h"
#include "output/speech/voice_cooldown.h"

namespace tamsel {

// How the console shows the voice (`local_chosen`: the settings chose the local voice).
PeerState voice_peer_state(const VoiceState& state, bool local_chosen);

// The console's voice line: which voice speaks, unless the sound does not
// reach the output; then the output's failure, until a sound plays again.
// Any thread.
class VoiceLine {
 public:
  VoiceLine(PeerStatusBoard& board, bool local_chosen, std::string settings_problem = {})
      : board_(board), local_chosen_(local_chosen), settings_problem_(std::move(settings_problem)) {}
  // The settings chose the local voice, or not; `settings_problem`: why the
  // engine they name is not the one used (empty when it is).
  void choose_local(bool local_chosen, const std::string& settings_problem = {});
  void show_voice(const VoiceState& state);
  // Empty: a sound played.
  void show_output(const std::string& failure);

 private:
  void show();

  PeerStatusBoard& board_;
  std::mutex mutex_;
  bool local_chosen_;
  VoiceState voice_;
  std::string settings_problem_;
  std::string output_failure_;
  WallTime output_since_;
};

}  // namespace tamsel
