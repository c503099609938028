#include "app/wrapped_label.h"

#include <QResizeEvent>

#include <algorithm>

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
  // The height of the lines as they are drawn counts too: with some fonts
  // (Windows' own) the label's own answer is a pixel short of them.
  const QMargins margins = contentsMargins();
  const int inner = width() - margins.left() - margins.right() - 2 * margin();
  const QRect drawn = fontMetrics().boundingRect(QRect(0, 0, std::max(inner, 1), 1 << 20),
                                                 Qt::TextWordWrap | alignment(), text());
  const int needed =
      std::max(heightForWidth(width()), drawn.height() + margins.top() + margins.bottom() + 2 * margin());
  if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

}  // namespace tamsel
