/*
 * Shows, for each OBS text input, the last text sent and OBS's answer, or a red wrong-kind warning
 * that outranks that answer. The constructor builds one grid row per entry of kShownInputs and
 * keys it in views_ by the input's name. show_sent and show_input_kinds may be called from any
 * thread and move to the widget's thread through a queued call. There apply and apply_kinds update
 * the row, and show_state repaints its state label. Names not in views_ are ignored throughout.
 */
#include "app/on_air_preview.h"

#include <QGridLayout>
#include <QMetaObject>
#include <QThread>
#include <QVBoxLayout>

#include "core/obs_input_names.h"
#include "core/text.h"

namespace tamsel {

namespace {

struct ShownInput {
  const char* name;
  // Box height in text lines; a box of 1 line gets no vertical scroll bar.
  int lines;  // the leaderboard and the running order run over several
};

// Minimum box width, counted in widths of the digit 0.
constexpr int kTextCharacters = 20;

constexpr ShownInput kShownInputs[] = {{TEXT_SOURCE_EVENT, 1},
                                       {TEXT_SOURCE_MID, 1},
                                       {TEXT_SOURCE_BOT, 1},
                                       {TEXT_SOURCE_BOARD, 4},
                                       {TEXT_SOURCE_ORDER, 4}};

// Sets text, colour and tooltip together; the default empty tip clears an earlier warning's
// tooltip.
void set_state(QLabel* state, const QString& text, const char* colour, const QString& tip = {}) {
  state->setText(text);
  state->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
  state->setToolTip(tip);
}

// A kind as OBS names it is short; one from a peer gone wrong is cut.
constexpr std::size_t kShownKindCharacters = 40;

}  // namespace

OnAirPreview::OnAirPreview(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // Narrower than its text, it wraps: no word of it is cut.
  test_banner_ = new WrappedLabel(QStringLiteral("TEST REPLAY: these texts, in OBS too, come from the test file"));
  test_banner_->setStyleSheet(QStringLiteral("background-color: #9a6700; color: white; font-weight: bold; padding: 2px;"));
  test_banner_->setAlignment(Qt::AlignCenter);
  test_banner_->setToolTip(test_banner_->text());
  test_banner_->hide();
  column->addWidget(test_banner_);
  auto* grid = new QGridLayout;
  column->addLayout(grid);
  column->addStretch(1);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const ShownInput& input : kShownInputs) {
    InputView view;
    view.text = new QPlainTextEdit;
    view.text->setReadOnly(true);
    view.text->setFocusPolicy(Qt::StrongFocus);
    view.text->setLineWrapMode(QPlainTextEdit::NoWrap);
    view.text->setVerticalScrollBarPolicy(input.lines == 1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    view.text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Frame and document margin on both sides, added to the line heights: 4 lines of 16 px with a
    // frame of 10 give a fixed height of 74 px.
    const int frame = 2 * view.text->frameWidth() + 2 * static_cast<int>(view.text->document()->documentMargin());
    view.text->setFixedHeight(view.text->fontMetrics().lineSpacing() * input.lines + frame);
    // Wide enough for a skier's line; a longer text scrolls.
    view.text->setMinimumWidth(view.text->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kTextCharacters + frame);
    view.state = new QLabel;
    // Paints the starting "nothing sent" state before any text arrives.
    show_state(input.name, view);
    grid->addWidget(new QLabel(QString::fromUtf8(input.name) + QStringLiteral(":")), row, 0, Qt::AlignTop);
    grid->addWidget(view.text, row, 1);
    grid->addWidget(view.state, row, 2, Qt::AlignTop);
    // Rows are keyed by input name, which is how show_sent and the scene check find them.
    views_.emplace(input.name, view);
    ++row;
  }
}

void OnAirPreview::show_test_replay(bool running) { test_banner_->setVisible(running); }

void OnAirPreview::show_sent(const std::string& input, const std::string& text, bool confirmed) {
  // A huge text is shown cut: laying it out would hold the window.
  const QString value = QString::fromStdString(cut_for_display(text));
  // On the widget's thread the change applies at once. From any other thread the already cut copy
  // is queued to this object's thread, so the calls apply in the order made.
  if (QThread::currentThread() == thread()) {
    apply(input, value, confirmed);
    return;
  }
  QMetaObject::invokeMethod(this, [this, input, value, confirmed] { apply(input, value, confirmed); },
                            Qt::QueuedConnection);
}

void OnAirPreview::apply(const std::string& input, const QString& text, bool confirmed) {
  const auto found = views_.find(input);
  if (found == views_.end()) return;
  found->second.text->setPlainText(text);
  // The answer is stored in the row, so a later kind check can repaint the state without a new
  // text.
  found->second.answer = confirmed ? Answer::confirmed : Answer::not_confirmed;
  show_state(input, found->second);
}

void OnAirPreview::show_input_kinds(const std::vector<OverlayInputCheck>& inputs) {
  if (QThread::currentThread() == thread()) {
    apply_kinds(inputs);
    return;
  }
  QMetaObject::invokeMethod(this, [this, inputs] { apply_kinds(inputs); }, Qt::QueuedConnection);
}

void OnAirPreview::apply_kinds(const std::vector<OverlayInputCheck>& inputs) {
  for (const OverlayInputCheck& input : inputs) {
    const auto found = views_.find(input.name);
    if (found == views_.end()) continue;
    const QString kind = QString::fromStdString(cut_for_display(input.kind, kShownKindCharacters));
    // Any finding other than other_kind clears the warning, so a check that finds the right kind
    // brings back the confirmed or not-confirmed state.
    found->second.wrong_kind = input.finding == InputFinding::other_kind ? kind : QString();
    show_state(input.name, found->second);
  }
}

void OnAirPreview::show_state(const std::string& input, const InputView& view) {
  // A wrong kind outranks whatever OBS answered; the red warning stays until a check clears
  // wrong_kind.
  if (!view.wrong_kind.isEmpty()) {
    set_state(view.state, QStringLiteral("wrong kind: ") + view.wrong_kind, "#cf222e",
              QString::fromStdString(input) + QStringLiteral(" is a ") + view.wrong_kind +
                  QStringLiteral(" in OBS, not a text input: nothing shows what is sent to it. Rename or remove it in "
                                 "OBS, then use \"Create missing inputs\" in Connections."));
    return;
  }
  switch (view.answer) {
    case Answer::nothing_sent: set_state(view.state, QStringLiteral("nothing sent"), "#57606a"); break;
    case Answer::confirmed: set_state(view.state, QStringLiteral("confirmed"), "#1a7f37"); break;
    case Answer::not_confirmed: set_state(view.state, QStringLiteral("not confirmed"), "#cf222e"); break;
  }
}

QString OnAirPreview::text_of(const std::string& input) const {
  const auto found = views_.find(input);
  // An input without a row gives an empty string.
  return found == views_.end() ? QString() : found->second.text->toPlainText();
}

QString OnAirPreview::state_of(const std::string& input) const {
  const auto found = views_.find(input);
  return found == views_.end() ? QString() : found->second.state->text();
}

}  // namespace tamsel
