/*
 * Tests the control window, which is built from an EventSettings and a WindowActions whose
 * callbacks each append a tag to calls_, so a test can read which buttons fired and in what order.
 * It checks the start-up title, size, texts and check boxes. It checks that all 26 visible direct
 * children fit inside the window without overlap or squeezing, both at the start size and when the
 * window is shrunk below its minimum. It also checks entry widths measured in widths of the digit
 * zero, the gap and vertical centring between neighbours on each row, the trimming of typed
 * settings, and that updates made on another thread wait for the window's thread and then land in
 * order.
 */
#include "app/control_window.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/case_name.h"
#include "support/event_wait.h"
#include "test_application.h"

namespace tamsel {
namespace {

using ::testing::ElementsAre;
using testing::EVENT_WAIT_LIMIT_MS;

// Each test gets a freshly built window that is already shown, so geometry is laid out before any
// measurement.
class ControlWindowTest : public ::testing::Test {
 protected:
  ControlWindowTest() : window_(EventSettings{"E1", "KolbreckANN", "Lake Caf\xc3\xa9"}, actions()) { window_.show(); }

  // Each callback only records a tag, so clicking a button proves which action it is wired to
  // without running real work.
  WindowActions actions() {
    WindowActions a;
    // The text goes after the colon unchanged, so a later check can see that leading and trailing
    // spaces survive.
    a.speak = [this](const std::string& text) { calls_.push_back("speak:" + text); };
    a.save = [this] { calls_.push_back("save"); };
    a.re_init = [this] { calls_.push_back("re_init"); };
    a.start_listening = [this] { calls_.push_back("start"); };
    a.stop_listening = [this] { calls_.push_back("stop"); };
    a.browse = [this] { calls_.push_back("browse"); };
    a.run_test = [this] { calls_.push_back("run_test"); };
    return a;
  }

  // Members are initialised in declaration order, so the application exists before window_ is
  // built, and calls_ outlives window_, whose callbacks write into it.
  QApplication& app_ = testing::test_application();
  std::vector<std::string> calls_;
  ControlWindow window_;
};

TEST_F(ControlWindowTest, ShowsTitleSizeAndInitialValues) {
  EXPECT_EQ(window_.windowTitle().toStdString(), "\xf0\x9f\x8e\x99\xef\xb8\x8f Tamsel GUI");
  EXPECT_EQ(window_.size(), QSize(520, 300));
  EXPECT_EQ(window_.status_label()->text(), "Idle");
  EXPECT_EQ(window_.last_event_label()->text(), "None");
  EXPECT_EQ(window_.message_entry()->text(), "");
  EXPECT_EQ(window_.field("EventID:")->text(), "E1");
  EXPECT_EQ(window_.field("OutputPrefix:")->text(), "KolbreckANN");
  EXPECT_EQ(window_.field("Lake:")->text().toStdString(), "Lake Caf\xc3\xa9");
  EXPECT_EQ(window_.field("Test File:")->text(), "scoring_simulation_data_wsl.txt");
  EXPECT_EQ(window_.field("Msgs:")->text(), "20");
  EXPECT_EQ(window_.field("Delay:")->text(), "7");
  EXPECT_THAT(window_.status_label()->styleSheet().toStdString(), ::testing::HasSubstr("green"));
  EXPECT_THAT(window_.last_event_label()->styleSheet().toStdString(), ::testing::HasSubstr("blue"));

  std::vector<std::string> boxes;
  // Each box is recorded with its checked state, so one ElementsAre covers both the texts and the
  // defaults.
  for (auto* box : window_.findChildren<QCheckBox*>()) {
    boxes.push_back(box->text().toStdString() + (box->isChecked() ? " on" : " off"));
  }
  EXPECT_THAT(boxes, ElementsAre("(OBS) Audio routed to VB-Cable off", "Listen to SocketIO Events on"));
}

// One visible direct child of the window, with its geometry and the size it reports as the least
// it can show itself in.
struct PlacedWidget {
  std::string name;
  QRect rect;
  QSize smallest;  // what it needs to show itself
};

// The direct children of the window, named by their class and text.
std::vector<PlacedWidget> placed_widgets(const ControlWindow& window) {
  // Widgets inside nested containers and hidden widgets are skipped, so only what the window's own
  // layout places is compared.
  std::vector<PlacedWidget> placed;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget->parentWidget() != &window || !widget->isVisible()) continue;
    // The class name plus any label, button or entry text becomes the failure message; a label
    // reading "EventID:" is reported as "QLabel EventID:".
    QString name = widget->metaObject()->className();
    if (auto* label = qobject_cast<QLabel*>(widget)) name += " " + label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) name += " " + button->text();
    if (auto* entry = qobject_cast<QLineEdit*>(widget)) name += " " + entry->text();
    placed.push_back({name.toStdString(), widget->geometry(), widget->minimumSizeHint()});
  }
  return placed;
}

// A label by its text, an entry by the label before it ("[EventID:]", or
// "[message]" for the message entry), or a button by its text.
QWidget* widget_called(const ControlWindow& window, const QString& key) {
  // The message entry has no label of its own, so it gets a fixed key.
  if (key == "[message]") return window.message_entry();
  // The brackets are stripped to give the label text: "[EventID:]" has 10 characters, and mid(1,
  // 8) gives "EventID:".
  if (key.startsWith('[')) return window.field(key.mid(1, key.size() - 2));
  // Buttons are looked up before labels. When nothing matches, the result is nullptr, which the
  // gap test asserts against.
  if (QWidget* button = window.button(key)) return button;
  for (auto* label : window.findChildren<QLabel*>()) {
    if (label->text() == key) return label;
  }
  return nullptr;
}

class WideControlWindowTest : public ControlWindowTest {
 protected:
  // Room for every row at its full width.
  WideControlWindowTest() {
    // This is wide enough that no row has to shrink, so entry widths and gaps show their natural
    // values.
    window_.resize(1200, 400);
    // The wait lets the resize settle before anything measures geometry.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window_.width() == 1200; }, EVENT_WAIT_LIMIT_MS));
  }
};

struct WindowSize {
  const char* name;
  QSize size;
};

class ControlWindowAtSize : public ControlWindowTest, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(ControlWindowAtSize, EveryWidgetHasItsRoomInsideTheWindow) {
  window_.resize(GetParam().size);
  // expandedTo keeps the larger value in each dimension. A requested 200x100 is raised to the
  // window's minimum in every dimension where the minimum is larger, because the window cannot be
  // made smaller than that.
  const QSize granted = GetParam().size.expandedTo(window_.minimumSize());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_.size() == granted; }, EVENT_WAIT_LIMIT_MS));
  const auto placed = placed_widgets(window_);
  // The exact count guards the loops below against a widget that silently vanished or was never
  // shown.
  ASSERT_EQ(placed.size(), 26u);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const PlacedWidget& widget = placed[i];
    EXPECT_TRUE(window_.rect().contains(widget.rect)) << widget.name;
    // The size is unchanged by expandedTo only when every dimension is at least minimumSizeHint,
    // that is, when the widget is not squeezed.
    EXPECT_EQ(widget.rect.size().expandedTo(widget.smallest), widget.rect.size()) << widget.name;
    // Starting j at i + 1 compares each pair exactly once.
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      EXPECT_FALSE(widget.rect.intersects(placed[j].rect)) << widget.name << " / " << placed[j].name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ControlWindowAtSize,
                         ::testing::Values(WindowSize{"StartSize", QSize(520, 300)},
                                           WindowSize{"ShrunkByTheOperator", QSize(200, 100)}),
                         testing::CaseName());

TEST_F(WideControlWindowTest, EntriesAreAsWideAsTheirCharacterCount) {
  // The width of one zero digit is the unit that the character counts are multiplied by.
  const int zero = window_.field("Msgs:")->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Every entry carries the same fixed overhead besides its characters, so the difference between
  // two entries cancels it: a 38-character message entry minus a 12-character EventID entry leaves
  // 26 zero widths.
  EXPECT_EQ(window_.message_entry()->width() - window_.field("EventID:")->width(), (38 - 12) * zero);
  EXPECT_EQ(window_.field("OutputPrefix:")->width() - window_.field("EventID:")->width(), (20 - 12) * zero);
  EXPECT_EQ(window_.field("OutputPrefix:")->width(), window_.field("Lake:")->width());
  // The Test File entry is 24 characters and Msgs is 4, so they differ by 20 zero widths.
  EXPECT_EQ(window_.field("Test File:")->width() - window_.field("Msgs:")->width(), (24 - 4) * zero);
  EXPECT_EQ(window_.field("Delay:")->width(), window_.field("Msgs:")->width());
}

struct Gap {
  const char* name;
  const char* left;
  const char* right;
  // The number of empty pixels between the right edge of left and the left edge of right.
  int pixels;
};

class ControlWindowGap : public WideControlWindowTest, public ::testing::WithParamInterface<Gap> {};

TEST_P(ControlWindowGap, KeepsItsPixels) {
  const Gap& gap = GetParam();
  QWidget* left = widget_called(window_, QString::fromUtf8(gap.left));
  QWidget* right = widget_called(window_, QString::fromUtf8(gap.right));
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  // QRect::right() is left() + width() - 1, so one more is subtracted; widgets that touch give 0.
  EXPECT_EQ(right->geometry().left() - left->geometry().right() - 1, gap.pixels);
  // Centred on one line; widgets of an odd and an even height differ by the
  // pixel that the centring rounds away.
  EXPECT_NEAR(right->geometry().center().y(), left->geometry().center().y(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ControlWindowGap,
    ::testing::Values(Gap{"MessageLabel", "\xf0\x9f\x94\x8a Type a message:", "[message]", 5},
                      Gap{"MessageSpeak", "[message]", "\xe2\x96\xb6 Speak", 5},
                      Gap{"EventIdLabel", "EventID:", "[EventID:]", 3},
                      Gap{"EventIdOutputPrefix", "[EventID:]", "OutputPrefix:", 8},
                      Gap{"OutputPrefixLabel", "OutputPrefix:", "[OutputPrefix:]", 3},
                      Gap{"OutputPrefixLake", "[OutputPrefix:]", "Lake:", 10},
                      Gap{"LakeLabel", "Lake:", "[Lake:]", 3},
                      Gap{"SaveReInit", "Save", "Re-init", 10},
                      Gap{"StartStop", "Start Listening", "Stop", 10},
                      Gap{"TestFileLabel", "Test File:", "[Test File:]", 3},
                      Gap{"TestFileBrowse", "[Test File:]", "Browse", 6},
                      Gap{"BrowseMsgs", "Browse", "Msgs:", 3},
                      Gap{"MsgsLabel", "Msgs:", "[Msgs:]", 3},
                      Gap{"MsgsDelay", "[Msgs:]", "Delay:", 3},
                      Gap{"DelayLabel", "Delay:", "[Delay:]", 3},
                      Gap{"DelayRunTest", "[Delay:]", "Run Test", 6}),
    testing::CaseName());

TEST_F(ControlWindowTest, ButtonsRunTheirActionsAndSpeakPassesTheTextUnchanged) {
  // The surrounding spaces test that nothing on the way to speak trims the text.
  QTest::keyClicks(window_.message_entry(), "  Hello lake  ");
  // The buttons are clicked in the same order as the tags expected below, so a swapped wiring
  // shows up as a reordered list.
  for (const char* text : {"\xe2\x96\xb6 Speak", "Save", "Re-init", "Start Listening", "Stop", "Browse", "Run Test"}) {
    QPushButton* button = window_.button(QString::fromUtf8(text));
    ASSERT_NE(button, nullptr) << text;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_THAT(calls_, ElementsAre("speak:  Hello lake  ", "save", "re_init", "start", "stop", "browse", "run_test"));
  // Speaking leaves the entry's text in place.
  EXPECT_EQ(window_.message_entry()->text(), "  Hello lake  ");
}

TEST_F(ControlWindowTest, SettingsFieldsAreReadTrimmedAndWritten) {
  // typed_settings is expected to trim this to "E2".
  window_.field("EventID:")->setText("  E2 ");
  EXPECT_EQ(window_.typed_settings(), (EventSettings{"E2", "KolbreckANN", "Lake Caf\xc3\xa9"}));
  // show_settings writes into the fields, which the OutputPrefix entry then shows.
  window_.show_settings({"E3", "DravenmereANN", "South"});
  EXPECT_EQ(window_.field("OutputPrefix:")->text(), "DravenmereANN");
}

TEST_F(ControlWindowTest, LinesFromAnotherThreadArriveInOrderWithoutWaiting) {
  std::thread other([this] {
    // A hundred updates make any reordering or dropping visible in which text stands at the end.
    for (int i = 1; i <= 100; ++i) window_.set_status("step " + std::to_string(i));
    window_.set_last_event("pass_data");
  });
  other.join();  // returned although the window thread has not run its events yet
  // The label is still untouched, so set_status hands the update to the window's thread rather
  // than applying it on the calling one.
  EXPECT_EQ(window_.status_label()->text(), "Idle");

  QElapsedTimer timer;
  timer.start();
  // Events are pumped until the last event arrives or the limit passes. The last event was set
  // after every status, so once it shows, the statuses ahead of it have been delivered.
  while (window_.last_event_label()->text() != "pass_data" && timer.elapsed() < EVENT_WAIT_LIMIT_MS) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Applied in the order made: the last update made is the one that stands.
  EXPECT_EQ(window_.status_label()->text(), "step 100");
  EXPECT_EQ(window_.last_event_label()->text(), "pass_data");
}

}  // namespace
}  // namespace tamsel
