#include "app/operator_console.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "app/control_window.h"
#include "fake_speech_queue.h"
#include "support/event_wait.h"
#include "support/temp_work_dir.h"
#include "test_application.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT_MS;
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

}  // namespace
}  // namespace tamsel
