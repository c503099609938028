#pragma once
// What the viewers see: the texts of the five OBS text inputs as last sent,
// and whether OBS confirmed each of them.
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "app/wrapped_label.h"
#include "output/obs/obs_scene_check.h"

namespace tamsel {

class OnAirPreview final : public QWidget {
 public:
  explicit OnAirPreview(QWidget* parent = nullptr);

  // One text update as sent to `input`; any thread (applied on the window
  // thread in the order made; the caller never waits). Inputs other than the
  // five text inputs are not shown; a text longer than MAX_PANEL_CHARACTERS
  // is shown cut.
  void show_sent(const std::string& input, const std::string& text, bool confirmed);

  // What the last scene check found of the inputs; any thread, like
  // show_sent. An input that OBS has as another kind (an image source named
  // MessageMid) takes the text and shows nothing: its state says so, in red,
  // whatever OBS answered, until a check finds it of the right kind.
  void show_input_kinds(const std::vector<OverlayInputCheck>& inputs);

  // While a test file is replayed, a banner says that the texts come from it (window thread).
  void show_test_replay(bool running);
  bool shows_test_replay() const { return !test_banner_->isHidden(); }

  // What the preview shows for an input (window thread); empty for an input it does not show.
  QString text_of(const std::string& input) const;
  QString state_of(const std::string& input) const;

 private:
  enum class Answer { nothing_sent, confirmed, not_confirmed };
  struct InputView {
    QPlainTextEdit* text = nullptr;
    QLabel* state = nullptr;
    Answer answer = Answer::nothing_sent;
    // The kind OBS has the input as, when that is no text input; else empty.
    QString wrong_kind;
  };
  void apply(const std::string& input, const QString& text, bool confirmed);
  void apply_kinds(const std::vector<OverlayInputCheck>& inputs);
  static void show_state(const std::string& input, const InputView& view);

  std::map<std::string, InputView> views_;
  WrappedLabel* test_banner_ = nullptr;
};

}  // namespace tamsel
