#include "app/operator_console.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "app/control_window.h"
#include "fake_speech_queue.h"
#include "support/case_name.h"
#include "support/event_wait.h"
#include "support/temp_work_dir.h"
#include "test_application.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT_MS;
using testing::make_active;
struct ConsoleWindow {
  explicit ConsoleWindow(testing::FakeQueue& queue)
      : window(EventSettings{"E1", "KolbreckANN", "Kolbreck Lake"}, WindowActions{}),
        console(window, ConsolePorts{queue, [](const Pronunciations&) {}, [](const std::string&) {}, "tamselSettings.json"},
                Pronunciations(std::vector<Pronunciation>{{"Lef\xc3\xa8vre", "Le fev ruh"}})) {
    window.show();
  }
  ControlWindow window;
  OperatorConsole console;
};

class OperatorConsoleTest : public ::testing::Test {
 protected:
  QApplication& app_ = testing::test_application();
  testing::TempWorkDir dir_;
  testing::FakeQueue queue_;
};

// The control window's own widgets (its direct children but the console's boxes), by text and place.
std::vector<std::pair<std::string, QRect>> described_widgets(const ControlWindow& window) {
  std::vector<std::pair<std::string, QRect>> widgets;
  for (QWidget* widget : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (qobject_cast<QGroupBox*>(widget) != nullptr) continue;
    QString name = widget->metaObject()->className();
    if (auto* label = qobject_cast<QLabel*>(widget)) name += " " + label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) name += " " + button->text();
    widgets.emplace_back(name.toStdString(), widget->geometry());
  }
  return widgets;
}

TEST_F(OperatorConsoleTest, TheWindowGrowsBelowItsRowsAndTheRowsStayWhereTheyWere) {
  ControlWindow bare(EventSettings{"E1", "KolbreckANN", "Kolbreck Lake"}, WindowActions{});
  ConsoleWindow grown(queue_);
  bare.show();
  const int width = std::max(grown.window.width(), 520);
  bare.resize(width, 300);
  grown.window.resize(width, 300);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return bare.width() == width && grown.window.width() == width; }, EVENT_WAIT_LIMIT_MS));

  EXPECT_GT(grown.window.height(), 300);
  EXPECT_EQ(described_widgets(grown.window), described_widgets(bare));
  // Every panel lies below the last row and inside the window, none over another.
  const int last_row_bottom = grown.window.button("Run Test")->geometry().bottom();
  QRect previous;
  for (auto* box : grown.window.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_GT(box->geometry().top(), last_row_bottom) << box->title().toStdString();
    EXPECT_TRUE(grown.window.rect().contains(box->geometry())) << box->title().toStdString();
    EXPECT_FALSE(box->geometry().intersects(previous)) << box->title().toStdString();
    previous = box->geometry();
  }
}

TEST_F(OperatorConsoleTest, HasItsPanelsUnderTheirHeadingsInOrder) {
  ConsoleWindow grown(queue_);
  std::vector<std::string> headings;
  for (auto* box : grown.window.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    headings.push_back(box->title().toStdString());
  }
  EXPECT_THAT(headings, ::testing::ElementsAre("Connections", "Speech queue", "On air", "Pronunciations"));
}

TEST_F(OperatorConsoleTest, TabReachesEveryNewControlAfterTheRows) {
  ConsoleWindow grown(queue_);
  std::vector<QWidget*> controls = {grown.console.queue().list(),          grown.console.queue().pause_button(),
                                    grown.console.queue().skip_button(),   grown.console.queue().remove_button(),
                                    grown.console.queue().clear_button(),  grown.console.pronunciations().table(),
                                    grown.console.pronunciations().written_field(),
                                    grown.console.pronunciations().spoken_field(),
                                    grown.console.pronunciations().add_button(),
                                    grown.console.pronunciations().change_button(),
                                    grown.console.pronunciations().remove_button(),
                                    grown.console.pronunciations().save_button()};
  // The on-air texts can be focused to scroll and copy them.
  for (auto* text : grown.console.on_air().findChildren<QPlainTextEdit*>()) controls.push_back(text);

  std::vector<QWidget*> reached;
  QWidget* widget = grown.window.button("Run Test");
  for (int step = 0; step < 200; ++step) {
    widget = widget->nextInFocusChain();
    if (widget == grown.window.message_entry()) break;
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&grown.window)) reached.push_back(widget);
  }
  for (QWidget* control : controls) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end()) << control->metaObject()->className();
  }
}

struct ScreenCase {
  const char* name;
  QSize screen;  // in the window's own (logical) pixels
};

class ConsoleOnScreen : public OperatorConsoleTest, public ::testing::WithParamInterface<ScreenCase> {};

// The window, its title bar and the task bar fit the screen; at the window's
// smallest size every panel still has its own room.
TEST_P(ConsoleOnScreen, FitsWithEveryPanelInSight) {
  constexpr int kTaskBar = 48;
  constexpr int kTitleBar = 32;
  constexpr int kBorders = 16;
  ConsoleWindow grown(queue_);
  const QSize room = GetParam().screen - QSize(kBorders, kTaskBar + kTitleBar);
  const QSize smallest = grown.window.minimumSize();
  EXPECT_LE(smallest.width(), room.width());
  EXPECT_LE(smallest.height(), room.height());
  EXPECT_LE(grown.window.width(), room.width());
  EXPECT_LE(grown.window.height(), room.height());

  grown.window.resize(smallest);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grown.window.size() == smallest; }));
  const auto boxes = grown.window.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
  for (auto* box : boxes) {
    EXPECT_TRUE(grown.window.rect().contains(box->geometry())) << box->title().toStdString();
    for (auto* other : boxes) {
      if (other != box) {
        EXPECT_FALSE(box->geometry().intersects(other->geometry())) << box->title().toStdString();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ConsoleOnScreen,
                         ::testing::Values(ScreenCase{"Laptop1366x768", QSize(1366, 768)},
                                           ScreenCase{"FullHdAt150Percent", QSize(1920 * 2 / 3, 1080 * 2 / 3)}),
                         testing::CaseName());

// Tab walks every control of the window; each looks different with the
// focus than without it.
TEST_F(OperatorConsoleTest, EveryTabStopShowsItsFocus) {
  ConsoleWindow grown(queue_);
  ASSERT_TRUE(make_active(grown.window));
  grown.window.message_entry()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grown.window.message_entry()->hasFocus(); }));
  std::set<QWidget*> seen;
  for (int step = 0; step < 200; ++step) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    if (!seen.insert(focused).second) break;
    const QImage with_focus = focused->grab().toImage();
    QTest::keyClick(&grown.window, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != focused; })) << focused->metaObject()->className();
    const QImage without_focus = focused->grab().toImage();
    EXPECT_NE(with_focus, without_focus) << focused->metaObject()->className() << " "
                                         << focused->accessibleName().toStdString() << " at "
                                         << focused->mapTo(&grown.window, QPoint()).x() << ","
                                         << focused->mapTo(&grown.window, QPoint()).y();
  }
  EXPECT_GT(seen.size(), 30u);
}

TEST_F(OperatorConsoleTest, TheConnectionsButtonAndItsShortcutOpenTheDialog) {
  int opened = 0;
  ControlWindow window(EventSettings{"E1", "KolbreckANN", "Kolbreck Lake"}, WindowActions{});
  OperatorConsole console(window,
                          ConsolePorts{queue_, [](const Pronunciations&) {}, [](const std::string&) {},
                                       "tamselSettings.json", [&opened] { ++opened; }},
                          Pronunciations{});
  window.show();
  ASSERT_TRUE(make_active(window));
  QTest::mouseClick(console.connections_button(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(console.connections_button()->text(), "Set up connections...");
}

}  // namespace
}  // namespace tamsel
