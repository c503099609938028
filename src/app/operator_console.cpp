#include "app/operator_console.h"

#include "app/control_window.h"

namespace tamsel {

OperatorConsole::OperatorConsole(ControlWindow& window, ConsolePorts ports, const Pronunciations& pronunciations)
    : status_(new StatusRow),
      queue_(new SpeechQueuePanel(ports.queue)),
      on_air_(new OnAirPreview),
      pronunciations_(new PronunciationsEditor(pronunciations, std::move(ports.use_pronunciations), ports.log,
                                               std::move(ports.settings_file))) {
  window.add_panel(QStringLiteral("Connections"), status_);
  window.add_panel(QStringLiteral("Speech queue"), queue_);
  window.add_panel(QStringLiteral("On air"), on_air_);
  window.add_panel(QStringLiteral("Pronunciations"), pronunciations_);
}

}  // namespace tamsel
