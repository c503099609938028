#include "app/operator_console.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/control_window.h"

namespace tamsel {

OperatorConsole::OperatorConsole(ControlWindow& window, ConsolePorts ports, const Pronunciations& pronunciations)
    : status_(new StatusRow),
      queue_(new SpeechQueuePanel(ports.queue)),
      on_air_(new OnAirPreview),
      pronunciations_(new PronunciationsEditor(pronunciations, std::move(ports.use_pronunciations), ports.log,
                                               std::move(ports.settings_file))),
      connections_(new QPushButton(QStringLiteral("Set up connections..."))) {
  // The overview, and below it the way to change what it shows.
  auto* connections = new QWidget;
  auto* column = new QVBoxLayout(connections);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(status_);
  auto* row = new QHBoxLayout;
  row->addWidget(connections_);
  row->addStretch(1);
  column->addLayout(row);
  connections_->setToolTip(QStringLiteral("OBS, the scoring service, the voice and the sound output (Ctrl+Shift+O)"));
  connections_->setEnabled(static_cast<bool>(ports.open_connections));
  if (ports.open_connections) {
    QObject::connect(connections_, &QPushButton::clicked, connections_, ports.open_connections);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")), &window);
    QObject::connect(shortcut, &QShortcut::activated, connections_, ports.open_connections);
  }
  // Three columns side by side: the console fits a 1366 x 768 screen, and a
  // 1920 x 1080 one at 150 %, with every panel in sight at once.
  window.add_panel(QStringLiteral("Connections"), connections, 0);
  window.add_panel(QStringLiteral("Speech queue"), queue_, 0, 1);
  window.add_panel(QStringLiteral("On air"), on_air_, 1, 1);
  window.add_panel(QStringLiteral("Pronunciations"), pronunciations_, 2, 1);
}

}  // namespace tamsel
