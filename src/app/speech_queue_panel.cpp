#include "app/speech_queue_panel.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMetaObject>
#include <QVBoxLayout>

#include <utility>

#include "core/log_file.h"
#include "core/render.h"
#include "core/text.h"

namespace tamsel {

namespace {

constexpr int kIdRole = Qt::UserRole;
const QKeySequence kPauseKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_P);

QPushButton* action_button(const QString& text, const QKeySequence& keys, const QString& what) {
  auto* button = new QPushButton(text);
  button->setShortcut(keys);
  button->setToolTip(what + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QStringLiteral(")"));
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

// A button's caption carries its mnemonic: setText() replaces the shortcut
// by the caption's (none), so the shortcut is given back after it.
void set_caption(QPushButton* button, const QString& caption) {
  if (button->text() == caption) return;
  const QKeySequence keys = button->shortcut();
  button->setText(caption);
  button->setShortcut(keys);
}

}  // namespace

SpeechQueuePanel::SpeechQueuePanel(SpeechQueueControls& controls, Clock clock, QWidget* parent)
    : QWidget(parent), controls_(controls), clock_(std::move(clock)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  playing_ = new QLabel;
  // A long sentence must not widen the window: it is cut, and shown whole as a tip.
  playing_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(playing_);
  one_off_ = new QLabel;
  one_off_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(one_off_);
  // A pause must not go unseen: the banner stands above the list until Resume.
  paused_ = new QLabel(QStringLiteral("PAUSED: no queued sentence is spoken until Resume (") +
                       kPauseKeys.toString(QKeySequence::NativeText) + QStringLiteral(")"));
  paused_->setStyleSheet(QStringLiteral("background-color: #9a6700; color: white; font-weight: bold; padding: 2px;"));
  paused_->setAlignment(Qt::AlignCenter);
  paused_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // It keeps its room while hidden, so pausing never makes the window jump.
  QSizePolicy keeps_room = paused_->sizePolicy();
  keeps_room.setRetainSizeWhenHidden(true);
  paused_->setSizePolicy(keeps_room);
  paused_->hide();
  column->addWidget(paused_);
  list_ = new QListWidget;
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFocusPolicy(Qt::StrongFocus);
  list_->setToolTip(QStringLiteral("Sentences waiting to be spoken, oldest first, with their age"));
  // Room for four sentences at least; the list scrolls beyond that, and
  // grows with the window.
  list_->setMinimumHeight(list_->fontMetrics().lineSpacing() * 4 + 2 * list_->frameWidth() + 6);
  list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  column->addWidget(list_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(5);
  pause_ = action_button(QStringLiteral("Pause"), kPauseKeys,
                         QStringLiteral("Pause after the sentence playing now, or resume"));
  skip_ = action_button(QStringLiteral("Skip"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                        QStringLiteral("Stop what plays now, from the queue or beside it"));
  remove_ = action_button(QStringLiteral("Remove"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                          QStringLiteral("Drop the selected waiting sentence"));
  clear_ = action_button(QStringLiteral("Clear"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                         QStringLiteral("Drop every waiting sentence"));
  undo_clear_ = new QPushButton;
  undo_clear_->setToolTip(QStringLiteral("Put the sentences Clear dropped back into the queue"));
  undo_clear_->setFocusPolicy(Qt::StrongFocus);
  // The row keeps the room of the button and of the count from the start: a
  // Clear or a long queue never widens the window, which would not shrink back.
  undo_clear_->setText(QStringLiteral("Undo Clear (99999)"));
  undo_clear_->setFixedWidth(undo_clear_->sizeHint().width());
  QSizePolicy keeps_its_room = undo_clear_->sizePolicy();
  keeps_its_room.setRetainSizeWhenHidden(true);
  undo_clear_->setSizePolicy(keeps_its_room);
  undo_clear_->hide();
  for (QPushButton* button : {pause_, skip_, remove_, clear_}) buttons->addWidget(button);
  buttons->addStretch(1);
  column->addLayout(buttons);
  // Undo Clear and the count on a row of their own, narrower than the buttons'.
  auto* after_clear = new QHBoxLayout;
  after_clear->addWidget(undo_clear_);
  after_clear->addStretch(1);
  waiting_ = new QLabel;
  waiting_->setMinimumWidth(waiting_->fontMetrics().horizontalAdvance(QString::fromStdString(waiting_text(99999))));
  waiting_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  waiting_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  after_clear->addWidget(waiting_);
  column->addLayout(after_clear);

  QObject::connect(pause_, &QPushButton::clicked, this, [this] { toggle_pause(); });
  QObject::connect(skip_, &QPushButton::clicked, this, [this] { controls_.skip(); });
  QObject::connect(remove_, &QPushButton::clicked, this, [this] { remove_selected(); });
  QObject::connect(clear_, &QPushButton::clicked, this, [this] { clear_waiting(); });
  QObject::connect(undo_clear_, &QPushButton::clicked, this, [this] { undo_clear(); });

  // The ages go on growing while nothing else changes.
  ages_ = new QTimer(this);
  QObject::connect(ages_, &QTimer::timeout, this, [this] { refresh(); });
  ages_->start(1000);

  controls_.on_change([this] {
    // One redraw is enough for any number of changes made before it runs.
    if (!refresh_posted_.exchange(true)) {
      QMetaObject::invokeMethod(this, [this] {
        refresh_posted_ = false;
        refresh();
      }, Qt::QueuedConnection);
    }
  });
  refresh();
}

SpeechQueuePanel::~SpeechQueuePanel() { controls_.on_change(nullptr); }

std::string SpeechQueuePanel::waiting_text(std::size_t count) {
  if (count == 0) return "Waiting: none";
  return "Waiting: " + std::to_string(count) + (count == 1 ? " sentence" : " sentences");
}

std::string SpeechQueuePanel::closing_text(const SpeechQueueState& state) {
  if (state.pending.empty() && !state.playing) return "";
  const std::size_t count = state.pending.size();
  std::string text = "Closed with " + std::to_string(count) + (count == 1 ? " sentence" : " sentences") + " waiting";
  for (std::size_t at = 0; at < count; ++at) {
    // The log cuts a longer line anyway: a long queue is not copied whole for it.
    if (text.size() > MAX_LOGGED_MESSAGE_BYTES) {
      text += " and " + std::to_string(count - at) + " more";
      break;
    }
    text += (at == 0 ? ": " : ", ") + quoted_form(state.pending[at].text);
  }
  if (state.playing) text += "; cut off while speaking: " + quoted_form(state.playing->text);
  return text;
}

std::string SpeechQueuePanel::age_text(std::chrono::system_clock::duration age) {
  const auto seconds = std::max<long long>(std::chrono::duration_cast<std::chrono::seconds>(age).count(), 0);
  if (seconds < 60) return std::to_string(seconds) + " s";
  return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

void SpeechQueuePanel::refresh() {
  const auto now = clock_();
  const SpeechQueueState state = controls_.state();
  const auto label = [&now](const QueuedSentence& sentence) {
    std::string shown = age_text(now - sentence.queued) + "  " + cut_for_display(sentence.text);
    if (!sentence.voice.empty()) {
      shown += "  (" + sentence.voice;
      if (sentence.started) shown += ", playing " + age_text(now - *sentence.started);
      shown += ")";
    }
    return QString::fromStdString(shown);
  };
  const QString playing = state.playing ? QStringLiteral("Speaking: ") + label(*state.playing)
                                        : QStringLiteral("Speaking: nothing from the queue");
  playing_->setText(playing);
  playing_->setToolTip(state.playing ? QString::fromStdString(cut_for_display(state.playing->text)) : QString());
  QStringList one_offs;
  for (const QueuedSentence& sentence : state.one_offs) one_offs.append(label(sentence));
  const QString beside = one_offs.isEmpty() ? QStringLiteral("nothing") : one_offs.join(QStringLiteral("  |  "));
  one_off_->setText(QStringLiteral("Beside the queue: ") + beside);
  one_off_->setToolTip(one_offs.isEmpty() ? QString() : one_offs.join(QLatin1Char('\n')));

  const std::vector<QueuedSentence>& pending = state.pending;
  bool same_sentences = std::cmp_equal(pending.size(), list_->count());
  for (int row = 0; same_sentences && row < list_->count(); ++row) {
    same_sentences = list_->item(row)->data(kIdRole).toULongLong() == pending[static_cast<std::size_t>(row)].id;
  }
  if (same_sentences) {
    // Only the ages moved on: the list keeps its selection and its scrolling.
    for (int row = 0; row < list_->count(); ++row) list_->item(row)->setText(label(pending[static_cast<std::size_t>(row)]));
  } else {
    const QListWidgetItem* current = list_->currentItem();
    const bool had_selection = current != nullptr;
    const qulonglong selected = had_selection ? current->data(kIdRole).toULongLong() : 0;
    list_->clear();
    for (const QueuedSentence& sentence : pending) {
      auto* item = new QListWidgetItem(label(sentence));
      item->setData(kIdRole, QVariant::fromValue<qulonglong>(sentence.id));
      item->setToolTip(QString::fromStdString(cut_for_display(sentence.text)));
      list_->addItem(item);
      if (had_selection && sentence.id == selected) list_->setCurrentItem(item);
    }
  }
  set_caption(pause_, state.paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  paused_->setVisible(state.paused);
  waiting_->setText(QString::fromStdString(waiting_text(pending.size())));
  if (!cleared_.empty() && now >= undo_until_) {
    cleared_.clear();
    undo_clear_->hide();
  }
}

void SpeechQueuePanel::toggle_pause() {
  if (controls_.state().paused) {
    controls_.resume();
  } else {
    controls_.pause();
  }
  refresh();
}

void SpeechQueuePanel::clear_waiting() {
  std::vector<QueuedSentence> dropped = controls_.clear();
  refresh();
  if (dropped.empty()) return;
  // One click must not lose the queue: the dropped sentences can come back for a while.
  cleared_ = std::move(dropped);
  undo_clear_->setText(QStringLiteral("Undo Clear (") + QString::number(cleared_.size()) + QStringLiteral(")"));
  undo_clear_->show();
  undo_until_ = clock_() + UNDO_CLEAR_WINDOW;
}

void SpeechQueuePanel::undo_clear() {
  undo_clear_->hide();
  controls_.restore(std::exchange(cleared_, {}));
  refresh();
}

void SpeechQueuePanel::remove_selected() {
  const QListWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  controls_.remove(static_cast<std::uint64_t>(item->data(kIdRole).toULongLong()));
  refresh();
}

}  // namespace tamsel
