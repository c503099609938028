#include "app/answer_view.h"

#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "core/text.h"

namespace tamsel {

AnswerView::AnswerView(const QString& name, int most_lines) : label_(new QLabel), most_lines_(most_lines) {
  label_->setObjectName(name);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setWidget(label_);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  // Not a tab stop: the answer is read, scrolled with the wheel, or selected.
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // It reads as the label it holds.
  viewport()->setBackgroundRole(QPalette::Window);
  label_->setBackgroundRole(QPalette::Window);
}

void AnswerView::set_text(const QString& text) {
  label_->setText(text.size() > static_cast<qsizetype>(MAX_PANEL_CHARACTERS)
                      ? QString::fromStdString(cut_for_display(text.toStdString()))
                      : text);
  fit();
}

int AnswerView::fitting_height() const {
  if (label_->text().isEmpty()) return 0;
  const int room = std::max(1, contentsRect().width());
  // A word longer than the room makes the label wider: it scrolls sideways.
  const int wide = label_->minimumSizeHint().width();
  const int width = std::max(room, wide);
  int needed = label_->heightForWidth(width);
  if (needed < 0) needed = label_->sizeHint().height();
  if (wide > room) needed += horizontalScrollBar()->sizeHint().height();
  const QMargins margins = label_->contentsMargins();
  int most = most_lines_ * label_->fontMetrics().lineSpacing() + margins.top() + margins.bottom();
  // However many answers the dialog shows at once, they leave it room on the screen.
  if (const QScreen* shown = screen()) most = std::min(most, shown->availableGeometry().height() / 6);
  return std::min(needed, most) + 2 * frameWidth();
}

QSize AnswerView::sizeHint() const {
  return {label_->fontMetrics().averageCharWidth() * 40, fitting_height()};
}

QSize AnswerView::minimumSizeHint() const {
  return {label_->fontMetrics().averageCharWidth() * 20, fitting_height()};
}

void AnswerView::fit() {
  const int height = fitting_height();
  if (height == minimumHeight()) return;
  // The layout gives the view this height at least; the dialog grows with it.
  setMinimumHeight(height);
}

void AnswerView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fit();
}

}  // namespace tamsel
