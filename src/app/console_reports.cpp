/*
 * Each report either goes straight to the attached StatusRow or OnAirPreview, or is kept under the
 * mutex until `attach`. `attach` replays what was kept and clears it, so every later report passes
 * straight through.
 */
#include "app/console_reports.h"

#include "app/on_air_preview.h"
#include "app/status_row.h"

namespace tamsel {

// Replaying under the lock makes a report from another thread wait until the kept ones are shown,
// so an older kept value never overtakes a newer one.
void ConsoleReports::attach(StatusRow& status, OnAirPreview& on_air) {
  const std::lock_guard lock(mutex_);
  status_ = &status;
  on_air_ = &on_air;
  for (const auto& [peer, state] : pending_states_) status.show_peer_state(peer, state);
  for (const auto& [input, sent] : pending_sent_) on_air.show_sent(input, sent.first, sent.second);
  if (!pending_kinds_.empty()) on_air.show_input_kinds(pending_kinds_);
  pending_states_.clear();
  pending_sent_.clear();
  pending_kinds_.clear();
}

void ConsoleReports::show_peer_state(Peer peer, const PeerState& state) {
  const std::lock_guard lock(mutex_);
  if (status_ == nullptr) {
    // A map entry per peer keeps only that peer's latest state; an earlier one is overwritten.
    pending_states_[peer] = state;
    return;
  }
  status_->show_peer_state(peer, state);
}

void ConsoleReports::show_sent(const std::string& input, const std::string& text, bool confirmed) {
  const std::lock_guard lock(mutex_);
  if (on_air_ == nullptr) {
    pending_sent_[input] = {text, confirmed};
    return;
  }
  on_air_->show_sent(input, text, confirmed);
}

void ConsoleReports::show_input_kinds(const std::vector<OverlayInputCheck>& inputs) {
  const std::lock_guard lock(mutex_);
  if (on_air_ == nullptr) {
    // A later check replaces the earlier list whole.
    pending_kinds_ = inputs;
    return;
  }
  on_air_->show_input_kinds(inputs);
}

}  // namespace tamsel
