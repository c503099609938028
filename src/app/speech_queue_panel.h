#pragma once
// The console's view of the speech queue: the sentence being spoken, the
// sentences waiting (oldest first, with their age), and the operator's
// Pause / Resume, Skip, Remove and Clear, each on a shortcut.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/speech_queue_controls.h"

namespace tamsel {

class SpeechQueuePanel final : public QWidget {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // How long Clear can be undone; the once-a-second redraw ends it.
  static constexpr std::chrono::seconds UNDO_CLEAR_WINDOW{15};

  explicit SpeechQueuePanel(SpeechQueueControls& controls, Clock clock = &std::chrono::system_clock::now,
                            QWidget* parent = nullptr);
  ~SpeechQueuePanel() override;

  // Reads the queue again and redraws (window thread). Runs by itself on
  // each change and once a second for the ages and the end of Undo Clear.
  void refresh();

  // For tests and screenshots.
  QLabel* playing_label() const { return playing_; }
  QLabel* one_off_label() const { return one_off_; }
  QLabel* paused_banner() const { return paused_; }
  QLabel* waiting_label() const { return waiting_; }
  QListWidget* list() const { return list_; }
  QPushButton* pause_button() const { return pause_; }
  QPushButton* skip_button() const { return skip_; }
  QPushButton* remove_button() const { return remove_; }
  QPushButton* clear_button() const { return clear_; }
  // Shown for a while after Clear dropped sentences: puts them back.
  QPushButton* undo_clear_button() const { return undo_clear_; }

  // "Waiting: none", "Waiting: 1 sentence", "Waiting: 3 sentences".
  static std::string waiting_text(std::size_t count);

  // "8 s", "2 min 5 s".
  static std::string age_text(std::chrono::system_clock::duration age);

  // The log line for closing the window with sentences waiting or playing,
  // which closing drops: "Closed with 3 sentences waiting: 'A', 'B', 'C'",
  // then "; cut off while speaking: 'D'" for the one playing; "" when none.
  static std::string closing_text(const SpeechQueueState& state);

 private:
  void toggle_pause();
  void remove_selected();
  void clear_waiting();
  void undo_clear();

  SpeechQueueControls& controls_;
  Clock clock_;
  QLabel* playing_ = nullptr;
  QLabel* one_off_ = nullptr;
  QLabel* paused_ = nullptr;
  QLabel* waiting_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* skip_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* undo_clear_ = nullptr;
  std::vector<QueuedSentence> cleared_;
  std::chrono::system_clock::time_point undo_until_;
  QTimer* ages_ = nullptr;
  std::atomic<bool> refresh_posted_{false};
};

}  // namespace tamsel
