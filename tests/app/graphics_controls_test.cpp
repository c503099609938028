// The console's graphics controls: each graphic's mode goes to the on-air
// state as chosen, "Clear graphics" takes everything off and shows every
// graphic as hidden, and the theme box changes the pages' theme.
#include "app/graphics_controls.h"

#include <QTest>

#include <gtest/gtest.h>

#include "test_application.h"

namespace tamsel {
namespace {

// Wires GraphicsControls to a real GraphicsOnAir through three callbacks, for mode, clear and
// theme, plus the theme list and the current theme "light". Members are built in declaration
// order, so app_ and on_air_ exist before controls_ and its callbacks.
class GraphicsControlsTest : public ::testing::Test {
 protected:
  GraphicsControlsTest()
      : controls_({[this](Graphic graphic, GraphicMode mode) { on_air_.set_mode(graphic, mode); },
                   [this] { on_air_.clear_all(); },
                   [this](const std::string& theme) { on_air_.set_theme(theme); },
                   {"dark", "light", "lake"},
                   "light"}) {
    // Every graphic gets text before any test, so each has content to show or hide when a mode is
    // chosen.
    for (Graphic graphic : ALL_GRAPHICS) on_air_.feed(graphic, Json{{"text", "on air"}});
  }

  // Reads visibility as a page would: it builds the state message with a fresh value-initialised
  // SentNumbers and picks graphics.<name>.visible out of it.
  bool visible(Graphic graphic) const {
    SentNumbers sent{};
    return Json::parse(on_air_.state_message(sent))["graphics"][graphic_name(graphic)]["visible"];
  }

  QApplication& app_ = testing::test_application();
  GraphicsOnAir on_air_{"run", "light"};
  GraphicsControls controls_;
};

// Modes are chosen by the box's shown text, so the labels "Hide", "Hold" and "Auto" must map to
// GraphicMode values. Skier stays visible while score is hidden, so each graphic keeps its own
// mode.
TEST_F(GraphicsControlsTest, EachGraphicTakesTheModeChosenForIt) {
  controls_.mode_box(Graphic::score)->setCurrentText("Hide");
  EXPECT_EQ(on_air_.mode(Graphic::score), GraphicMode::hide);
  EXPECT_FALSE(visible(Graphic::score));
  EXPECT_TRUE(visible(Graphic::skier));
  controls_.mode_box(Graphic::skier)->setCurrentText("Hold");
  EXPECT_EQ(on_air_.mode(Graphic::skier), GraphicMode::hold);
  controls_.mode_box(Graphic::score)->setCurrentText("Auto");
  EXPECT_TRUE(visible(Graphic::score));
}

// After Clear, every box must read "Hide", so the boxes agree with the on-air state. Picking Auto
// in one box then brings that graphic back.
TEST_F(GraphicsControlsTest, ClearTakesEverythingOffAndSaysSoInEveryBox) {
  QTest::mouseClick(controls_.clear_button(), Qt::LeftButton);
  for (Graphic graphic : ALL_GRAPHICS) {
    EXPECT_FALSE(visible(graphic)) << graphic_name(graphic);
    EXPECT_EQ(controls_.mode_box(graphic)->currentText(), "Hide") << graphic_name(graphic);
  }
  controls_.mode_box(Graphic::board)->setCurrentText("Auto");
  EXPECT_TRUE(visible(Graphic::board));
}

// The box lists dark, light, lake and starts on light. Key_Up on the focused box selects the item
// before it, "dark", which reaches on_air_ through the theme callback.
TEST_F(GraphicsControlsTest, TheThemeBoxOffersTheThemesThereAndChangesThePages) {
  QComboBox* theme = controls_.theme_box();
  ASSERT_EQ(theme->count(), 3);
  EXPECT_EQ(theme->currentText(), "light");
  theme->setFocus();
  QTest::keyClick(theme, Qt::Key_Up);
  EXPECT_EQ(on_air_.theme(), "dark");
}

}  // namespace
}  // namespace tamsel
