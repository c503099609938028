#pragma once
// The console's connection overview: one line per peer (OBS, scoring feed,
// voice, legacy relay) with its state and the time of its last change.
#include <QLabel>
#include <QWidget>

#include <array>

#include "app/peer_status.h"
#include "app/wrapped_label.h"

namespace tamsel {

class StatusRow final : public QWidget, public PeerStatusBoard {
 public:
  explicit StatusRow(WallTime now = std::chrono::system_clock::now(), QWidget* parent = nullptr);

  // Any thread; a report from another thread is applied on the window thread,
  // in the order made, and the caller never waits for it.
  void show_peer_state(Peer peer, const PeerState& state) override;

  // What a peer's line shows (window thread).
  QString state_text(Peer peer) const;
  // The state with its hint, as the line shows it.
  QString shown_text(Peer peer) const;
  QString changed_text(Peer peer) const;
  PeerTone tone(Peer peer) const;

 private:
  struct Indicator {
    WrappedLabel* state = nullptr;
    QString text;
    QLabel* changed = nullptr;
    PeerTone tone = PeerTone::idle;
  };
  void apply(Peer peer, const PeerState& state);

  std::array<Indicator, 5> indicators_;
};

}  // namespace tamsel
