#pragma once
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/peer_status.h"
#include "output/obs/obs_scene_check.h"

namespace tamsel {

class OnAirPreview;
class StatusRow;

// The console's connection overview and on-air preview, reachable before the
// window exists: until they are attached, the last state of each peer and the
// last text sent to each input are kept and shown on attaching. Any thread.
class ConsoleReports final : public PeerStatusBoard {
 public:
  void attach(StatusRow& status, OnAirPreview& on_air);
  void show_peer_state(Peer peer, const PeerState& state) override;
  void show_sent(const std::string& input, const std::string& text, bool confirmed);
  // What a scene check found of the overlay inputs.
  void show_input_kinds(const std::vector<OverlayInputCheck>& inputs);

 private:
  std::mutex mutex_;
  StatusRow* status_ = nullptr;
  OnAirPreview* on_air_ = nullptr;
  std::map<Peer, PeerState> pending_states_;
  std::map<std::string, std::pair<std::string, bool>> pending_sent_;
  std::vector<OverlayInputCheck> pending_kinds_;
};

}  // namespace tamsel
