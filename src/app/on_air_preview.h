#pragma once
// What the viewers see: the texts of the five OBS text inputs as last sent,
// and whether OBS confirmed each of them.
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <map>
#include <string>

namespace tamsel {

class OnAirPreview final : public QWidget {
 public:
  explicit OnAirPreview(QWidget* parent = nullptr);

  // One text update as sent to `input`; any thread (applied on the window
  // thread in the order made; the caller never waits). Inputs other than the
  // five text inputs are not shown; a text longer than MAX_PANEL_CHARACTERS
  // is shown cut.
  void show_sent(const std::string& input, const std::string& text, bool confirmed);

  // While a test file is replayed, a banner says that the texts come from it (window thread).
  void show_test_replay(bool running);
  bool shows_test_replay() const { return !test_banner_->isHidden(); }

  // What the preview shows for an input (window thread); empty for an input it does not show.
  QString text_of(const std::string& input) const;
  QString state_of(const std::string& input) const;

 private:
  struct InputView {
    QPlainTextEdit* text = nullptr;
    QLabel* state = nullptr;
  };
  void apply(const std::string& input, const QString& text, bool confirmed);

  std::map<std::string, InputView> views_;
  QLabel* test_banner_ = nullptr;
};

}  // namespace tamsel
