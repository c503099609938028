#include "app/control_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace tamsel {
namespace {

using ::testing::ElementsAre;

QApplication& application() {
  static int argc = 1;
  static char name[] = "control_window_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own statics may be gone by the time a static application would end.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

class ControlWindowTest : public ::testing::Test {
 protected:
  ControlWindowTest() : window_(EventSettings{"E1", "KolbreckANN", "Lake Caf\xc3\xa9"}, actions()) { window_.show(); }

  WindowActions actions() {
    WindowActions a;
    a.speak = [this](const std::string& text) { calls_.push_back("speak:" + text); };
    a.save = [this] { calls_.push_back("save"); };
    a.re_init = [this] { calls_.push_back("re_init"); };
    a.start_listening = [this] { calls_.push_back("start"); };
    a.stop_listening = [this] { calls_.push_back("stop"); };
    a.browse = [this] { calls_.push_back("browse"); };
    a.run_test = [this] { calls_.push_back("run_test"); };
    return a;
  }

  QApplication& app_ = application();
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
  for (auto* box : window_.findChildren<QCheckBox*>()) {
    boxes.push_back(box->text().toStdString() + (box->isChecked() ? " on" : " off"));
  }
  EXPECT_THAT(boxes, ElementsAre("(OBS) Audio routed to VB-Cable off", "Listen to SocketIO Events on"));
}

TEST_F(ControlWindowTest, EntriesAreAsWideAsTheirCharacterCount) {
  const int zero = window_.field("Msgs:")->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  EXPECT_EQ(window_.message_entry()->width() - window_.field("EventID:")->width(), (38 - 12) * zero);
  EXPECT_EQ(window_.field("OutputPrefix:")->width(), window_.field("Lake:")->width());
  EXPECT_EQ(window_.field("Test File:")->width() - window_.field("Msgs:")->width(), (24 - 4) * zero);
}

TEST_F(ControlWindowTest, ButtonsRunTheirActionsAndSpeakPassesTheTextUnchanged) {
  QTest::keyClicks(window_.message_entry(), "  Hello lake  ");
  for (const char* text : {"\xe2\x96\xb6 Speak", "Save", "Re-init", "Start Listening", "Stop", "Browse", "Run Test"}) {
    QPushButton* button = window_.button(QString::fromUtf8(text));
    ASSERT_NE(button, nullptr) << text;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_THAT(calls_, ElementsAre("speak:  Hello lake  ", "save", "re_init", "start", "stop", "browse", "run_test"));
  EXPECT_EQ(window_.message_entry()->text(), "  Hello lake  ");
}

TEST_F(ControlWindowTest, SettingsFieldsAreReadTrimmedAndWritten) {
  window_.field("EventID:")->setText("  E2 ");
  EXPECT_EQ(window_.typed_settings(), (EventSettings{"E2", "KolbreckANN", "Lake Caf\xc3\xa9"}));
  window_.show_settings({"E3", "DravenmereANN", "South"});
  EXPECT_EQ(window_.field("OutputPrefix:")->text(), "DravenmereANN");
}

TEST_F(ControlWindowTest, LinesFromAnotherThreadArriveInOrderWithoutWaiting) {
  std::thread other([this] {
    for (int i = 1; i <= 100; ++i) window_.set_status("step " + std::to_string(i));
    window_.set_last_event("pass_data");
  });
  other.join();  // returned although the window thread has not run its events yet
  EXPECT_EQ(window_.status_label()->text(), "Idle");

  QElapsedTimer timer;
  timer.start();
  while (window_.last_event_label()->text() != "pass_data" && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Applied in the order made: the last update made is the one that stands.
  EXPECT_EQ(window_.status_label()->text(), "step 100");
  EXPECT_EQ(window_.last_event_label()->text(), "pass_data");
}

}  // namespace
}  // namespace tamsel
