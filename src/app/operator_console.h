#pragma once
// The operator console below the control window's rows: the connection
// overview, the speech queue, what is on air, and the pronunciations.
#include <filesystem>
#include <functional>

#include "app/on_air_preview.h"
#include "app/pronunciations_editor.h"
#include "app/speech_queue_panel.h"
#include "app/status_row.h"

namespace tamsel {

class ControlWindow;

struct ConsolePorts {
  SpeechQueueControls& queue;
  // Puts an edited list of pronunciations in use.
  PronunciationsEditor::Use use_pronunciations;
  // One line of the application log.
  PronunciationsEditor::Log log;
  std::filesystem::path settings_file;
  // Opens the Connections dialog; the console's button and Ctrl+Shift+O.
  std::function<void()> open_connections{};
};

class OperatorConsole {
 public:
  // Builds the panels into `window`, which owns them.
  OperatorConsole(ControlWindow& window, ConsolePorts ports, const Pronunciations& pronunciations);

  StatusRow& status() { return *status_; }
  SpeechQueuePanel& queue() { return *queue_; }
  OnAirPreview& on_air() { return *on_air_; }
  PronunciationsEditor& pronunciations() { return *pronunciations_; }
  QPushButton* connections_button() const { return connections_; }

 private:
  StatusRow* status_;
  SpeechQueuePanel* queue_;
  OnAirPreview* on_air_;
  PronunciationsEditor* pronunciations_;
  QPushButton* connections_;
};

}  // namespace tamsel
