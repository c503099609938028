#include "app/wrapped_label.h"

#include <QResizeEvent>

namespace tamsel {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(true);
  setMinimumWidth(1);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void WrappedLabel::show_text(const QString& text) {
  setText(text);
  fit_height();
}

void WrappedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) fit_height();
}

void WrappedLabel::fit_height() {
  // The layout gives a label the height of its hint, one line: the wrapped
  // lines need their own. A new width brings a new height, never a new width.
  const int needed = heightForWidth(width());
  if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

}  // namespace tamsel
