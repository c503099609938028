#pragma once
// The operator's control window: speak a typed sentence, edit and save the
// event settings, start and stop listening to the scoring service, replay a
// test file; the status line and the last-event line show what happens.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <string>

#include "app/event_settings.h"

namespace tamsel {

// What the window's buttons do; each runs on the window thread.
struct WindowActions {
  std::function<void(const std::string& text)> speak;
  std::function<void()> save;
  std::function<void()> re_init;
  std::function<void()> start_listening;
  std::function<void()> stop_listening;
  std::function<void()> browse;
  std::function<void()> run_test;
};

class ControlWindow : public QWidget, public SettingsFields {
 public:
  ControlWindow(const EventSettings& initial, WindowActions actions);

  // The two shared lines; callable from any thread. An update from another
  // thread is handed to the window thread and applied there in order; the
  // caller never waits for it.
  void set_status(const std::string& text) override;
  void set_last_event(const std::string& text);

  // The settings fields (window thread only).
  EventSettings typed_settings() const override;
  void show_settings(const EventSettings& settings) override;

  // The test-file row (window thread only).
  std::string sim_file() const;
  void set_sim_file(const std::string& path);
  std::string sim_count() const;
  std::string sim_delay() const;

  // Adds `panel` under its heading below the rows, at the foot of its
  // `column` (0 is the leftmost); the columns stand side by side, so the
  // window grows more in width than in height. `stretch` shares the height
  // the window has beyond the panels' own between the panels of a column.
  void add_panel(const QString& heading, QWidget* panel, int column, int stretch = 0);

  // For tests and screenshots: the widgets by their role.
  QLineEdit* message_entry() const { return entry_; }
  QLabel* status_label() const { return status_; }
  QLabel* last_event_label() const { return last_event_; }
  QPushButton* button(const QString& text) const;
  QLineEdit* field(const QString& label_text) const;

 private:
  void build_rows();
  // `colour`: the line's new text colour; none keeps it.
  void set_line(QLabel* line, const std::string& text, const char* colour);

  WindowActions actions_;
  QVBoxLayout* frame_ = nullptr;
  QHBoxLayout* panel_columns_ = nullptr;
  QLineEdit* entry_ = nullptr;
  QLineEdit* event_id_ = nullptr;
  QLineEdit* output_prefix_ = nullptr;
  QLineEdit* lake_target_ = nullptr;
  QLineEdit* sim_file_ = nullptr;
  QLineEdit* sim_count_ = nullptr;
  QLineEdit* sim_delay_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* last_event_ = nullptr;
  EventSettings initial_;
};

}  // namespace tamsel
