#pragma once
// An answer in plain words below a Test of the Connections dialog, always
// readable whole: the view grows with its wrapped text up to a few lines and
// scrolls beyond them, and a word too long for its width (a long host name)
// scrolls sideways instead of widening the dialog past the screen. A text too
// long to lay out at once is cut as the window's panels cut it.
#include <QLabel>
#include <QScrollArea>

namespace tamsel {

class AnswerView final : public QScrollArea {
 public:
  // `name`: the object name of the label that holds the text.
  explicit AnswerView(const QString& name, int most_lines = 8);

  void set_text(const QString& text);
  QString text() const { return label_->text(); }
  QLabel* label() const { return label_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The height the whole text needs at the view's width, at most `most_lines_` lines.
  int fitting_height() const;
  void fit();

  QLabel* label_;
  int most_lines_;
};

}  // namespace tamsel
