#pragma once
// A label whose text wraps within the width the layout gives it and which
// asks for the height of every wrapped line, so that a long text is read
// whole, without a tooltip, and never widens the window.
#include <QLabel>
#include <QString>

class QResizeEvent;

namespace tamsel {

class WrappedLabel final : public QLabel {
 public:
  explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);

  // Sets the text and the height it needs at the label's width.
  void show_text(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_height();
};

}  // namespace tamsel
