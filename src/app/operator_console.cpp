#include "app/operator_console.h"

#include "app/control_window.h"

namespace tamsel {

OperatorConsole::OperatorConsole(ControlWindow& window, ConsolePorts ports, const Pronunciations& pronunciations)
    : status_(new StatusRow),
      queue_(new SpeechQueuePanel(ports.queue)),
      on_air_(new OnAirPreview),
      pronunciations_(new PronunciationsEditor(pronunciations, std::move(ports.use_pronunciations), ports.log,
                                               std::move(ports.settings_file))) {
  // Three columns side by side: the console fits a 1366 x 768 screen, and a
  // 1920 x 1080 one at 150 %, with every panel in sight at once.
  window.add_panel(QStringLiteral("Connections"), status_, 0);
  window.add_panel(QStringLiteral("Speech queue"), queue_, 0, 1);
  window.add_panel(QStringLiteral("On air"), on_air_, 1, 1);
  window.add_panel(QStringLiteral("Pronunciations"), pronunciations_, 2, 1);
}

}  // namespace tamsel
