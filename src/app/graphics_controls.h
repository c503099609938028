#pragma once
// The console's graphics controls, kept small: per graphic Auto (follows
// the feed), Hold (keeps what is on air) or Hide, the theme, and "Clear
// graphics", which takes everything off at once.
#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "output/graphics/graphics_on_air.h"

namespace tamsel {

struct GraphicsControlPorts {
  std::function<void(Graphic, GraphicMode)> set_mode;
  std::function<void()> clear;
  std::function<void(const std::string&)> use_theme;
  std::vector<std::string> themes;
  std::string theme;
};

class GraphicsControls : public QWidget {
 public:
  explicit GraphicsControls(GraphicsControlPorts ports, QWidget* parent = nullptr);

  QComboBox* mode_box(Graphic graphic) const { return modes_[static_cast<std::size_t>(graphic)]; }
  QComboBox* theme_box() const { return theme_; }
  QPushButton* clear_button() const { return clear_; }

 private:
  GraphicsControlPorts ports_;
  std::array<QComboBox*, GRAPHIC_COUNT> modes_{};
  QComboBox* theme_;
  QPushButton* clear_;
};

// "Auto", "Hold", "Hide".
const char* graphic_mode_name(GraphicMode mode);

}  // namespace tamsel
