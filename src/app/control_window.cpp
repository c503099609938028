#include "app/control_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

#include "app/peer_status.h"
#include "core/text.h"

namespace tamsel {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A row of widgets centred across the width, with its margins above and below.
QHBoxLayout* add_row(QVBoxLayout* column, int above, int below) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(0, above, 0, below);
  row->addStretch(1);
  column->addLayout(row);
  return row;
}

void finish_row(QHBoxLayout* row) { row->addStretch(1); }

// Places `widget` with `left` and `right` pixels of room beside it.
template <typename Widget>
Widget* place(QHBoxLayout* row, Widget* widget, int left = 0, int right = 0) {
  if (left > 0) row->addSpacing(left);
  row->addWidget(widget);
  if (right > 0) row->addSpacing(right);
  return widget;
}

// An entry `characters` wide, measured like a character-cell entry: by the
// digit zero. A row with less room than its widths ask (the window at its
// start size) narrows its entries, down to a few characters, rather than
// laying its widgets over one another.
class CharacterEntry final : public QLineEdit {
 public:
  CharacterEntry(int characters, const QString& text) : QLineEdit(text) {
    const int cell = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    width_ = cell * characters + FRAME_WIDTH;
    narrowest_ = cell * std::min(characters, NARROWEST_CHARACTERS) + FRAME_WIDTH;
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // A narrowed entry shows the start of its text, not its end.
    setCursorPosition(0);
  }

  QSize sizeHint() const override { return {width_, QLineEdit::sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {narrowest_, QLineEdit::minimumSizeHint().height()}; }

 private:
  static constexpr int FRAME_WIDTH = 8;
  static constexpr int NARROWEST_CHARACTERS = 3;
  int width_ = 0;
  int narrowest_ = 0;
};

QLineEdit* entry_of_width(int characters, const QString& text) { return new CharacterEntry(characters, text); }

QString colour_style(const char* colour) { return QStringLiteral("color: %1;").arg(QLatin1String(colour)); }

QLabel* coloured_label(const QString& text, const char* colour) {
  auto* label = new QLabel(text);
  label->setStyleSheet(colour_style(colour));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

ControlWindow::ControlWindow(const EventSettings& initial, WindowActions actions)
    : actions_(std::move(actions)), initial_(initial) {
  setWindowTitle(QString::fromUtf8("\xf0\x9f\x8e\x99\xef\xb8\x8f Tamsel GUI"));
  resize(520, 300);
  // Every Tab stop shows its focus: the styles draw it for buttons, boxes and
  // entries, but not for a read-only text or a list without a current row.
  setStyleSheet(QStringLiteral("QPlainTextEdit:focus, QAbstractItemView:focus { border: 2px solid #0969da; }"));
  build_rows();
}

void ControlWindow::build_rows() {
  auto* frame = frame_ = new QVBoxLayout(this);
  frame->setContentsMargins(10, 10, 10, 10);
  // The window opens at its given size and cannot be made smaller than its
  // rows at their narrowest, so no widget ever lies over another.
  frame->setSizeConstraint(QLayout::SetMinimumSize);
  frame->setSpacing(0);

  QHBoxLayout* message_frame = add_row(frame, 5, 5);
  place(message_frame, new QLabel(QString::fromUtf8("\xf0\x9f\x94\x8a Type a message:")));
  entry_ = place(message_frame, entry_of_width(38, QString()), 5, 5);
  auto* speak = place(message_frame, new QPushButton(QString::fromUtf8("\xe2\x96\xb6 Speak")));
  finish_row(message_frame);

  QHBoxLayout* target_frame = add_row(frame, 5, 5);
  place(target_frame, new QLabel(QStringLiteral("EventID:")));
  event_id_ = place(target_frame, entry_of_width(12, q(initial_.event_id)), 3, 8);
  place(target_frame, new QLabel(QStringLiteral("OutputPrefix:")));
  output_prefix_ = place(target_frame, entry_of_width(20, q(initial_.output_prefix)), 3, 10);
  place(target_frame, new QLabel(QStringLiteral("Lake:")));
  lake_target_ = place(target_frame, entry_of_width(20, q(initial_.lake_target)), 3, 3);
  finish_row(target_frame);

  QHBoxLayout* target_button_frame = add_row(frame, 0, 5);
  auto* save = place(target_button_frame, new QPushButton(QStringLiteral("Save")), 5, 5);
  auto* re_init = place(target_button_frame, new QPushButton(QStringLiteral("Re-init")), 5, 5);
  finish_row(target_button_frame);

  // Shown and tickable; nothing reads them.
  QHBoxLayout* obs_row = add_row(frame, 5, 5);
  place(obs_row, new QCheckBox(QStringLiteral("(OBS) Audio routed to VB-Cable")));
  finish_row(obs_row);
  QHBoxLayout* socketio_row = add_row(frame, 0, 0);
  auto* listen = place(socketio_row, new QCheckBox(QStringLiteral("Listen to SocketIO Events")));
  listen->setChecked(true);
  finish_row(socketio_row);

  QHBoxLayout* btn_frame = add_row(frame, 5, 5);
  auto* start = place(btn_frame, new QPushButton(QStringLiteral("Start Listening")), 5, 5);
  auto* stop = place(btn_frame, new QPushButton(QStringLiteral("Stop")), 5, 5);
  finish_row(btn_frame);

  status_ = coloured_label(QStringLiteral("Idle"), "green");
  frame->addSpacing(5);
  frame->addWidget(status_);
  frame->addSpacing(5);
  frame->addWidget(coloured_label(QStringLiteral("Last Event:"), "black"));
  last_event_ = coloured_label(QStringLiteral("None"), "blue");
  frame->addWidget(last_event_);

  QHBoxLayout* sim_frame = add_row(frame, 5, 5);
  place(sim_frame, new QLabel(QStringLiteral("Test File:")));
  sim_file_ = place(sim_frame, entry_of_width(24, QStringLiteral("scoring_simulation_data_wsl.txt")), 3, 3);
  auto* browse = place(sim_frame, new QPushButton(QStringLiteral("Browse")), 3, 3);
  place(sim_frame, new QLabel(QStringLiteral("Msgs:")));
  sim_count_ = place(sim_frame, entry_of_width(4, QStringLiteral("20")), 3, 3);
  place(sim_frame, new QLabel(QStringLiteral("Delay:")));
  sim_delay_ = place(sim_frame, entry_of_width(4, QStringLiteral("7")), 3, 3);
  auto* run_test = place(sim_frame, new QPushButton(QStringLiteral("Run Test")), 3, 3);
  finish_row(sim_frame);
  // The console's panels, in columns below the last row.
  panel_columns_ = new QHBoxLayout;
  panel_columns_->setSpacing(8);
  frame->addLayout(panel_columns_);
  frame->addStretch(1);

  const auto connect_action = [this](QPushButton* button, const std::function<void()>& action) {
    QObject::connect(button, &QPushButton::clicked, this, [action] {
      if (action) action();
    });
  };
  QObject::connect(speak, &QPushButton::clicked, this, [this] {
    if (actions_.speak) actions_.speak(entry_->text().toStdString());
  });
  connect_action(save, actions_.save);
  connect_action(re_init, actions_.re_init);
  connect_action(start, actions_.start_listening);
  connect_action(stop, actions_.stop_listening);
  connect_action(browse, actions_.browse);
  connect_action(run_test, actions_.run_test);
}

void ControlWindow::add_panel(const QString& heading, QWidget* panel, int column, int stretch) {
  auto* box = new QGroupBox(heading);
  auto* inside = new QVBoxLayout(box);
  inside->setContentsMargins(6, 4, 6, 6);
  inside->addWidget(panel);
  while (panel_columns_->count() <= column) {
    auto* added = new QVBoxLayout;
    added->setSpacing(4);
    added->addStretch(1);
    panel_columns_->addLayout(added, 1);
  }
  auto* panels = static_cast<QVBoxLayout*>(panel_columns_->itemAt(column)->layout());
  // Above the stretch that keeps a short column's panels at its top.
  panels->insertWidget(panels->count() - 1, box, stretch);
  if (stretch > 0) {
    // The panels take the height below the rows, which stay at the top.
    panels->setStretch(panels->count() - 1, 0);
    frame_->setStretchFactor(panel_columns_, 1);
    frame_->setStretch(frame_->count() - 1, 0);
  }
}

void ControlWindow::set_line(QLabel* line, const std::string& text, const char* colour) {
  const QString value = q(text);
  const QString style = colour == nullptr ? QString() : colour_style(colour);
  const auto apply = [line, value, style] {
    line->setText(value);
    if (!style.isEmpty()) line->setStyleSheet(style);
  };
  if (QThread::currentThread() == thread()) {
    apply();
    return;
  }
  // Queued events are delivered in the order they were posted.
  QMetaObject::invokeMethod(line, apply, Qt::QueuedConnection);
}

// Errors red, a lost connection amber, the rest green, as on the console's lines.
void ControlWindow::set_status(const std::string& text) { set_line(status_, text, tone_colour(status_line_tone(text))); }

void ControlWindow::set_last_event(const std::string& text) { set_line(last_event_, text, nullptr); }

EventSettings ControlWindow::typed_settings() const {
  return {trim_white_space(event_id_->text().toStdString()), trim_white_space(output_prefix_->text().toStdString()),
          trim_white_space(lake_target_->text().toStdString())};
}

void ControlWindow::show_settings(const EventSettings& settings) {
  event_id_->setText(q(settings.event_id));
  output_prefix_->setText(q(settings.output_prefix));
  lake_target_->setText(q(settings.lake_target));
}

std::string ControlWindow::sim_file() const { return sim_file_->text().toStdString(); }
void ControlWindow::set_sim_file(const std::string& path) { sim_file_->setText(q(path)); }
std::string ControlWindow::sim_count() const { return sim_count_->text().toStdString(); }
std::string ControlWindow::sim_delay() const { return sim_delay_->text().toStdString(); }

QPushButton* ControlWindow::button(const QString& text) const {
  for (auto* candidate : findChildren<QPushButton*>()) {
    if (candidate->text() == text) return candidate;
  }
  return nullptr;
}

QLineEdit* ControlWindow::field(const QString& label_text) const {
  if (label_text == QStringLiteral("EventID:")) return event_id_;
  if (label_text == QStringLiteral("OutputPrefix:")) return output_prefix_;
  if (label_text == QStringLiteral("Lake:")) return lake_target_;
  if (label_text == QStringLiteral("Test File:")) return sim_file_;
  if (label_text == QStringLiteral("Msgs:")) return sim_count_;
  if (label_text == QStringLiteral("Delay:")) return sim_delay_;
  return nullptr;
}

}  // namespace tamsel
