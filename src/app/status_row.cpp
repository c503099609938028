/*
 * Shows one grid row per peer: its name, its state text with an optional hint, and the time of its
 * last change. show_peer_state applies directly on the widget's thread and otherwise queues the
 * update onto that thread. The getters read back what apply stored.
 */
#include "app/status_row.h"

#include <QGridLayout>
#include <QMetaObject>
#include <QThread>

namespace tamsel {

namespace {

// This sets the row order. slot() indexes indicators_ by each peer's enum value, not by its
// position here.
constexpr std::array<Peer, 5> kPeers = {Peer::obs, Peer::scoring_feed, Peer::voice, Peer::legacy_relay,
                                        Peer::graphics};

std::size_t slot(Peer peer) { return static_cast<std::size_t>(peer); }

}  // namespace

StatusRow::StatusRow(WallTime now, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(1);
  // Only the state column stretches, so the name and time columns keep their natural width.
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const Peer peer : kPeers) {
    auto* name = new QLabel(QString::fromStdString(peer_name(peer) + ":"));
    Indicator& indicator = indicators_[slot(peer)];
    // A long reason must not widen the window, and the operator must read it
    // whole and what to do without a tip: it wraps within the column.
    indicator.state = new WrappedLabel;
    indicator.changed = new QLabel;
    grid->addWidget(name, row, 0, Qt::AlignTop);
    grid->addWidget(indicator.state, row, 1);
    grid->addWidget(indicator.changed, row, 2, Qt::AlignRight | Qt::AlignTop);
    // Every row starts in the unknown state, stamped with `now`.
    apply(peer, unknown_state(now));
    ++row;
  }
}

void StatusRow::show_peer_state(Peer peer, const PeerState& state) {
  if (QThread::currentThread() == thread()) {
    apply(peer, state);
    return;
  }
  // The state is captured by value, so the caller's object may be gone by the time the queued call
  // runs.
  QMetaObject::invokeMethod(this, [this, peer, state] { apply(peer, state); }, Qt::QueuedConnection);
}

void StatusRow::apply(Peer peer, const PeerState& state) {
  Indicator& indicator = indicators_[slot(peer)];
  // text holds the state without its hint, so state_text and shown_text differ whenever a hint is
  // set.
  indicator.text = QString::fromStdString(state.text);
  const QString shown =
      state.hint.empty() ? indicator.text : indicator.text + QStringLiteral(": ") + QString::fromStdString(state.hint);
  indicator.state->show_text(shown);
  indicator.state->setToolTip(shown);
  indicator.state->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(tone_colour(state.tone))));
  indicator.changed->setText(QString::fromStdString(clock_time(state.changed)));
  // The tone is stored only for tone() to read back.
  indicator.tone = state.tone;
}

QString StatusRow::state_text(Peer peer) const { return indicators_[slot(peer)].text; }
QString StatusRow::shown_text(Peer peer) const { return indicators_[slot(peer)].state->text(); }
QString StatusRow::changed_text(Peer peer) const { return indicators_[slot(peer)].changed->text(); }
PeerTone StatusRow::tone(Peer peer) const { return indicators_[slot(peer)].tone; }

}  // namespace tamsel
