/*
 * Tests OperatorConsole added to a ControlWindow. The console adds its panels as group boxes
 * ("Connections", "Speech queue", "On air", "Pronunciations") below the window's own rows, and
 * those rows' widgets and geometry must match a bare window's. The tests check that the window
 * fits common screens and that Tab reaches the new controls, each showing focus. They also check
 * that long status texts and the replay banner wrap whole, that using the queue leaves the size
 * alone, and that the Connections button and Ctrl+Shift+O call the open callback. ConsoleWindow
 * builds the pair on the fixture's FakeQueue.
 */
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
// Builds a ControlWindow with a console attached. window is declared before console, so it exists
// when the console extends it; the callbacks do nothing and one pronunciation entry is given.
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
  // Describes each direct child, other than the group boxes, by class name plus its label or
  // button text, with its geometry. Two windows compare equal only when their rows hold the same
  // widgets in the same places.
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

// Both windows are set to the same width, the grown window's own width or 520 if larger, and to a
// height of 300. The grown window must end up taller than 300, with its own rows placed exactly as
// in the bare window.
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
  // Starts as a null QRect, which intersects nothing, so the first box always passes. Each box is
  // checked only against the one before it in child order.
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
  // Direct children come back in creation order, so this checks the order the panels were added
  // in.
  EXPECT_THAT(headings, ::testing::ElementsAre("Connections", "Speech queue", "On air", "Pronunciations"));
}

TEST_F(OperatorConsoleTest, TabReachesEveryNewControlAfterTheRows) {
  ConsoleWindow grown(queue_);
  // The queue and pronunciation controls, plus every on-air text below, must all be reachable by
  // Tab.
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
  // Walks the focus chain from "Run Test" until the message entry, keeping widgets that take Tab
  // focus and are visible. The 200-step cap ends the walk if the chain never reaches the entry.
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
  // CaseName uses the name field to name each instantiated test.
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
  // Room left for the window after the allowances. For 1366 x 768 that is 1350 x 688; for 1280 x
  // 720 it is 1264 x 640.
  const QSize room = GetParam().screen - QSize(kBorders, kTaskBar + kTitleBar);
  const QSize smallest = grown.window.minimumSize();
  EXPECT_LE(smallest.width(), room.width());
  EXPECT_LE(smallest.height(), room.height());
  EXPECT_LE(grown.window.width(), room.width());
  EXPECT_LE(grown.window.height(), room.height());

  // The window is set to its minimum size, then the test waits until it has really taken that size
  // before measuring.
  grown.window.resize(smallest);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grown.window.size() == smallest; }));
  const auto boxes = grown.window.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
  // Every box must lie inside the window and overlap no other box, checked pair by pair.
  for (auto* box : boxes) {
    EXPECT_TRUE(grown.window.rect().contains(box->geometry())) << box->title().toStdString();
    for (auto* other : boxes) {
      if (other != box) {
        EXPECT_FALSE(box->geometry().intersects(other->geometry())) << box->title().toStdString();
      }
    }
  }
}

// The second case is 1920*2/3 x 1080*2/3 = 1280 x 720, a Full HD screen at 150% in logical pixels.
INSTANTIATE_TEST_SUITE_P(Screens, ConsoleOnScreen,
                         ::testing::Values(ScreenCase{"Laptop1366x768", QSize(1366, 768)},
                                           ScreenCase{"FullHdAt150Percent", QSize(1920 * 2 / 3, 1080 * 2 / 3)}),
                         testing::CaseName());

// Tab walks every control of the window; each looks different with the
// focus than without it.
TEST_F(OperatorConsoleTest, EveryTabStopShowsItsFocus) {
  ConsoleWindow grown(queue_);
  // The window is made active so keyboard focus and the Tab key presses reach it.
  ASSERT_TRUE(make_active(grown.window));
  grown.window.message_entry()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grown.window.message_entry()->hasFocus(); }));
  std::set<QWidget*> seen;
  for (int step = 0; step < 200; ++step) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The walk stops when focus returns to a widget already seen, meaning the chain has come full
    // circle, or after 200 steps.
    if (!seen.insert(focused).second) break;
    // Grabs the widget with focus, tabs away, waits until focus has moved, then grabs the same
    // widget again. The two images must differ.
    const QImage with_focus = focused->grab().toImage();
    QTest::keyClick(&grown.window, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != focused; })) << focused->metaObject()->className();
    const QImage without_focus = focused->grab().toImage();
    EXPECT_NE(with_focus, without_focus) << focused->metaObject()->className() << " "
                                         << focused->accessibleName().toStdString() << " at "
                                         << focused->mapTo(&grown.window, QPoint()).x() << ","
                                         << focused->mapTo(&grown.window, QPoint()).y();
  }
  // More than 30 distinct stops are required, so a chain that closes early fails.
  EXPECT_GT(seen.size(), 30u);
}

// The whole text of `label`, wrapped at its width, fits the room it has.
::testing::AssertionResult shows_whole(const QLabel* label) {
  // Lays the text out with word wrap at the label's content width and a height of 1 << 20
  // (1,048,576) that never limits it. The label passes only if both the needed width and height
  // fit its contents rect, and a failure reports needed against actual size.
  const QRect room = label->contentsRect();
  const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                        Qt::TextWordWrap | label->alignment(), label->text());
  if (needed.width() <= room.width() && needed.height() <= room.height()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << label->text().toStdString() << " needs " << needed.width() << "x"
                                       << needed.height() << ", has " << room.width() << "x" << room.height();
}

QLabel* label_showing(const QWidget& parent, const QString& text) {
  // Returns the first label whose text equals text exactly, or nullptr when none does.
  for (QLabel* label : parent.findChildren<QLabel*>()) {
    if (label->text() == text) return label;
  }
  return nullptr;
}

// Every state with what to do, and the replay's banner, can be read whole in
// the window as it opens on a 1366 x 768 screen, without a tooltip.
TEST_F(OperatorConsoleTest, LongStatesAndTheTestBannerAreReadWholeAtTheOpeningSize) {
  ConsoleWindow grown(queue_);
  // The width is capped at 1366 - 16 = 1350, a 1366-pixel screen less the border allowance used in
  // FitsWithEveryPanelInSight.
  grown.window.resize(std::min(grown.window.width(), 1366 - 16), grown.window.height());
  const WallTime at = std::chrono::system_clock::now();
  // Four peers in fault or waiting states with long texts. Each label is found by the text
  // status().shown_text(peer) reports for it.
  const std::vector<std::pair<Peer, PeerState>> states = {
      {Peer::obs, PeerState{"unreachable since 14:03:27 (timed out)", PeerTone::fault, at,
                            "OBS takes connections but does not answer in time: open Connections to set up OBS"}},
      {Peer::scoring_feed, PeerState{"connection failed", PeerTone::fault, at,
                                     "the status line says why; press Stop, then Start Listening to try again"}},
      {Peer::voice, PeerState{"local fallback since 14:03:27", PeerTone::waiting, at,
                              "the online voice failed: TLS handshake with the voice service timed out after 5 s"}},
      {Peer::legacy_relay, PeerState{"not listening: 127.0.0.1:6002: address in use", PeerTone::fault, at,
                                     "another program holds the port; trying again every 3 s"}},
  };
  for (const auto& [peer, state] : states) grown.console.status().show_peer_state(peer, state);
  grown.console.on_air().show_test_replay(true);
  QApplication::processEvents();
  for (const auto& [peer, state] : states) {
    const QString shown = grown.console.status().shown_text(peer);
    const QLabel* label = label_showing(grown.window, shown);
    ASSERT_NE(label, nullptr) << shown.toStdString();
    // qWaitFor gives the layout time to settle. The plain EXPECT repeats the check so a failure
    // message carries the sizes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows_whole(label); }));
    EXPECT_TRUE(shows_whole(label));
  }
  const QLabel* banner = label_showing(grown.window, "TEST REPLAY: these texts, in OBS too, come from the test file");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows_whole(banner); }));
  EXPECT_TRUE(shows_whole(banner));
}

// Queueing, Clear and a long queue leave the window's size and the room it asks for as they were.
TEST_F(OperatorConsoleTest, UsingTheQueueNeverWidensTheWindow) {
  ConsoleWindow grown(queue_);
  QApplication::processEvents();
  const QSize opened = grown.window.size();
  const QSize asked = grown.window.minimumSizeHint();
  const auto now = std::chrono::system_clock::now();
  // 1200 sentences, refreshed into the list, then cleared. Clearing shows the undo button, and the
  // window's size must stay the same after Clear and after undo, with the requested width no
  // larger.
  for (std::uint64_t id = 1; id <= 1200; ++id) queue_.queue(id, "Sentence " + std::to_string(id), now);
  grown.console.queue().refresh();
  QApplication::processEvents();
  QTest::mouseClick(grown.console.queue().clear_button(), Qt::LeftButton);
  ASSERT_TRUE(grown.console.queue().undo_clear_button()->isVisible());
  QApplication::processEvents();
  EXPECT_EQ(grown.window.size(), opened);
  EXPECT_LE(grown.window.minimumSizeHint().width(), asked.width());
  QTest::mouseClick(grown.console.queue().undo_clear_button(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(grown.window.size(), opened);
  EXPECT_LE(grown.window.minimumSizeHint().width(), asked.width());
}

TEST_F(OperatorConsoleTest, TheConnectionsButtonAndItsShortcutOpenTheDialog) {
  int opened = 0;
  ControlWindow window(EventSettings{"E1", "KolbreckANN", "Kolbreck Lake"}, WindowActions{});
  // Built directly with a fifth ConsolePorts value, a callback that counts opens. The click and
  // Ctrl+Shift+O must each add exactly one.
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
