// The replay driven by the window's real one-shot timer on Qt's event loop,
// with short delays: every step in file order, one replay at a time.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/replay.h"
#include "support/test_context.h"
#include "test_application.h"

namespace tamsel {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;
using Texts = std::vector<std::string>;

// A test file: one start list for `division`, then a pass for each skier.
std::string test_file(const std::string& division, const Texts& skiers) {
  std::string file = "{'zel_message': 'start_list', 'zel_payload': {'division': '" + division +
                     "', 'startlist_athletes': [{'athleteName': 'Doe, Jane'}]}}\n";
  for (const auto& skier : skiers) {
    file += "{'target': 'KolbreckANN', 'zel_message': 'pass_data', 'zel_payload': {'athleteName': '" + skier +
            "', 'passNumber': 1}}\n";
  }
  return file;
}

class ReplayTimerTest : public ::testing::Test {
 protected:
  ReplayTimerTest() {
    testing::write_file(context_.file("morning.txt"), test_file("W3", {"Skier 1", "Skier 2", "Skier 3"}));
    testing::write_file(context_.file("evening.txt"), test_file("M2", {"Skier 4", "Skier 5"}));
  }

  // Runs the window's event loop until the replay is complete; false when it
  // has not completed within 20 s.
  bool run_until_complete() {
    const QDeadlineTimer deadline(20000);
    while (!complete()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  bool complete() const { return !statuses_.empty() && statuses_.back().starts_with("Simulation complete"); }

  // What reached the composer: the division of a start list, the skier of any other message.
  Texts sent() const {
    Texts names;
    for (const Json& message : sent_) {
      const Json& payload = message["zel_payload"];
      names.push_back(payload.value("athleteName", "start list " + payload.value("division", "")));
    }
    return names;
  }

  QApplication& app_ = testing::test_application();
  testing::TestContext context_;
  // Destroyed before the replay: a step still pending is dropped.
  QObject window_thread_;
  std::vector<Json> sent_;
  Texts sources_;
  Texts statuses_;
  Replay replay_{context_, [this](const Json& message, const std::string& source) {
                   sent_.push_back(message);
                   sources_.push_back(source);
                 },
                 [this](const std::string& text) { statuses_.push_back(text); }, one_shot_timer(window_thread_)};
};

class ReplayTimerDelay : public ReplayTimerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReplayTimerDelay, SendsTheFirstAtOnceAndTheOthersInFileOrder) {
  replay_.run_simulation("morning.txt", "", GetParam());
  // The start list while loading and the first message within the call.
  EXPECT_THAT(sent(), ElementsAre("start list W3", "Skier 1"));
  EXPECT_THAT(statuses_, ElementsAre("Simulation 1/3"));

  ASSERT_TRUE(run_until_complete()) << ::testing::PrintToString(statuses_);
  EXPECT_THAT(statuses_, ElementsAre("Simulation 1/3", "Simulation 2/3", "Simulation 3/3",
                                     "Simulation complete - 3 messages"));
  EXPECT_THAT(sent(), ElementsAre("start list W3", "Skier 1", "Skier 2", "Skier 3"));
  EXPECT_THAT(sources_, Each("SIMULATOR"));
}

INSTANTIATE_TEST_SUITE_P(Delays, ReplayTimerDelay, ::testing::Values("0.05", "0"));

TEST_F(ReplayTimerTest, RunTestTwiceLeavesOnlyTheSecondReplayRunning) {
  replay_.run_simulation("morning.txt", "", "0");
  // The first replay's next step is due on the next turn of the loop, before any of the second's.
  replay_.run_simulation("evening.txt", "", "0.05");
  ASSERT_TRUE(run_until_complete()) << ::testing::PrintToString(statuses_);
  EXPECT_THAT(statuses_, ElementsAre("Simulation 1/3", "Simulation 1/2", "Simulation 2/2",
                                     "Simulation complete - 2 messages"));
  EXPECT_THAT(sent(), ElementsAre("start list W3", "Skier 1", "start list M2", "Skier 4", "Skier 5"));
}

}  // namespace
}  // namespace tamsel
