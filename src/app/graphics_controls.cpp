/*
 * Builds the console's graphics row: one mode box per graphic, a theme box and a Clear button,
 * each wired to a callback in GraphicsControlPorts. A callback that is not set is skipped, so the
 * widgets work with any subset of ports. Every mode box lists the modes in kModes order, and a
 * changed index is mapped back through kModes before set_mode gets it.
 */
#include "app/graphics_controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace tamsel {

namespace {

// The item order of every mode box; a box's index indexes this array.
constexpr std::array<GraphicMode, 3> kModes = {GraphicMode::automatic, GraphicMode::hold, GraphicMode::hide};

// The graphic as the console labels it.
QString graphic_label(Graphic graphic) {
  switch (graphic) {
    case Graphic::skier:
      return QStringLiteral("Skier");
    case Graphic::score:
      return QStringLiteral("Score");
    case Graphic::board:
      return QStringLiteral("Board");
    case Graphic::order:
      return QStringLiteral("Order");
    case Graphic::event:
      return QStringLiteral("Event");
  }
  return {};
}

}  // namespace

const char* graphic_mode_name(GraphicMode mode) {
  switch (mode) {
    case GraphicMode::automatic:
      return "Auto";
    case GraphicMode::hold:
      return "Hold";
    case GraphicMode::hide:
      return "Hide";
  }
  return "";
}

GraphicsControls::GraphicsControls(GraphicsControlPorts ports, QWidget* parent)
    : QWidget(parent),
      ports_(std::move(ports)),
      theme_(new QComboBox),
      clear_(new QPushButton(QStringLiteral("Clear graphics"))) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  // The graphic's enum value picks both its grid column and its slot in modes_, so graphic N sits
  // in column N with its label above its box.
  for (Graphic graphic : ALL_GRAPHICS) {
    const int column = static_cast<int>(graphic);
    auto* box = new QComboBox;
    for (GraphicMode mode : kModes) box->addItem(QString::fromLatin1(graphic_mode_name(mode)));
    box->setToolTip(QStringLiteral("%1: Auto follows the feed, Hold keeps what is on air, Hide takes it off")
                        .arg(graphic_label(graphic)));
    modes_[static_cast<std::size_t>(graphic)] = box;
    grid->addWidget(new QLabel(graphic_label(graphic)), 0, column);
    grid->addWidget(box, 1, column);
    QObject::connect(box, &QComboBox::currentIndexChanged, this, [this, graphic](int index) {
      // Index -1, a box with no current item, is ignored.
      if (index >= 0 && ports_.set_mode) ports_.set_mode(graphic, kModes[static_cast<std::size_t>(index)]);
    });
  }
  for (const std::string& theme : ports_.themes) theme_->addItem(QString::fromStdString(theme));
  // Shows the configured theme without calling use_theme: textActivated fires only on the user's
  // choice, not on this change from code.
  theme_->setCurrentText(QString::fromStdString(ports_.theme));
  theme_->setToolTip(QStringLiteral("The graphics' theme; the pages change without reloading"));
  QObject::connect(theme_, &QComboBox::textActivated, this, [this](const QString& theme) {
    if (ports_.use_theme) ports_.use_theme(theme.toStdString());
  });
  clear_->setToolTip(QStringLiteral("Takes every graphic off the air at once (each to Hide)"));
  QObject::connect(clear_, &QPushButton::clicked, this, [this] {
    for (QComboBox* box : modes_) {
      // With the box's signals blocked, each reset does not call set_mode for its graphic; the
      // single clear callback below stands for all of them.
      const QSignalBlocker quiet(box);
      box->setCurrentIndex(static_cast<int>(GraphicMode::hide));
    }
    if (ports_.clear) ports_.clear();
  });
  grid->addWidget(new QLabel(QStringLiteral("Theme")), 2, 0);
  grid->addWidget(theme_, 2, 1, 1, 2);
  grid->addWidget(clear_, 2, 3, 1, 2);
}

}  // namespace tamsel
