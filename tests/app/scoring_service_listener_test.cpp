/*
 * Tests ScoringServiceListener against a FakeConnection whose connect blocks until the test
 * releases it, which puts the timing of the attempt thread in the test's hands. Event handlers are
 * called directly with parsed argument lists, and the test checks their spoken sentences,
 * last-event lines and forwarded messages. The start and stop test drives an attempt through
 * failure, Stop and a second start. The lifetime test checks that destroying the listener waits
 * for a failed attempt that is still reporting.
 */
#include "app/scoring_service_listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "support/temp_work_dir.h"
#include "support/waitable_texts.h"

namespace tamsel {
namespace {

using ::testing::ElementsAre;
using testing::EVENT_WAIT_LIMIT;

class FakeConnection : public ScoringConnection {
 public:
  // Counts the attempt and wakes wait_for_attempts, then blocks until release. Once released,
  // every later connect returns at once, throwing the stored failure text if one is set.
  void connect() override {
    std::unique_lock lock(mutex_);
    ++attempts_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    if (!failure_.empty()) throw std::runtime_error(failure_);
  }
  // Always throws, so stop_socketio must finish its work even when disconnecting fails;
  // disconnects_ counts the calls.
  void disconnect(std::function<void()>) override {
    ++disconnects_;
    throw std::runtime_error("not connected");
  }

  // An empty failure lets connect succeed. A later release replaces the text, so the same fake can
  // fail one attempt and pass the next.
  void release(const std::string& failure = "") {
    const std::lock_guard lock(mutex_);
    failure_ = failure;
    released_ = true;
    changed_.notify_all();
  }
  // Returns the count seen when `count` was reached or when EVENT_WAIT_LIMIT ran out, so a
  // shortfall shows as a smaller number.
  int wait_for_attempts(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, EVENT_WAIT_LIMIT, [&] { return attempts_ >= count; });
    return attempts_;
  }
  int disconnects_ = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int attempts_ = 0;
  bool released_ = false;
  std::string failure_;
};

// The window's lines as the listener sets them, from whichever thread.
using Lines = testing::WaitableTexts;

class ListenerTest : public ::testing::Test {
 protected:
  // Status and last-event texts go to WaitableTexts because the attempt thread may set them.
  // spoken_ and messages_ are plain vectors read right after a direct handler call, so those tests
  // rely on the callback having run within that call.
  ListenerTest()
      : listener_(connection_, [this](const std::string& t) { status_.add(t); },
                  [this](const std::string& t) { last_event_.add(t); },
                  [this](const std::string& t) { spoken_.push_back(t); },
                  [this](const Json& data, const Json& source) { messages_.emplace_back(data, source); }) {}

  // Declared first, so the temporary working directory, where announcerLog.txt is read, exists
  // before the listener and outlives it.
  testing::TempWorkDir dir_;
  // Declared before listener_, which is built on it, so the connection outlives the listener.
  FakeConnection connection_;
  Lines status_;
  Lines last_event_;
  std::vector<std::string> spoken_;
  std::vector<std::pair<Json, Json>> messages_;
  ScoringServiceListener listener_;
};

struct SpokenEvent {
  const char* name;
  // Each case names the handler to call through this member pointer, so one test body covers every
  // event kind in the table.
  void (ScoringServiceListener::*handler)(const std::vector<Json>&);
  const char* args;  // JSON list of the event's arguments
  const char* spoken;  // nullptr: dropped
  const char* last_event;
};

class SimpleEvents : public ListenerTest, public ::testing::WithParamInterface<SpokenEvent> {};

TEST_P(SimpleEvents, SpeakTheirSentenceAndSetTheLastEventLine) {
  const SpokenEvent& event = GetParam();
  (listener_.*event.handler)(Json::parse(event.args).get<std::vector<Json>>());
  if (event.spoken == nullptr) {
    EXPECT_TRUE(spoken_.empty());
    EXPECT_TRUE(last_event_.wait_for_count(0).empty());
    return;
  }
  EXPECT_THAT(spoken_, ElementsAre(event.spoken));
  EXPECT_THAT(last_event_.wait_for_count(1), ElementsAre(event.last_event));
}

// A missing name reads as Unknown, and a missing speed or line reads as empty. A null name reads
// as None, and 55.0 keeps its decimal. A first argument that is no mapping, or no argument at all,
// drops a skier or score event, while boat_in speaks whatever it gets.
INSTANTIATE_TEST_SUITE_P(Events, SimpleEvents, ::testing::Values(
    SpokenEvent{"SkierDefaults", &ScoringServiceListener::on_skier_upcoming, "[{}]",
                "Next skier is Unknown, speed , line  off", "skier_upcoming"},
    SpokenEvent{"SkierNumbers", &ScoringServiceListener::on_skier_upcoming,
                R"([{"name": "Jane Doe", "speed": 55, "line": 28}])", "Next skier is Jane Doe, speed 55, line 28 off",
                "skier_upcoming"},
    SpokenEvent{"SkierNullName", &ScoringServiceListener::on_skier_upcoming, R"([{"name": null, "speed": 55.0}])",
                "Next skier is None, speed 55.0, line  off", "skier_upcoming"},
    SpokenEvent{"SkierNotAMapping", &ScoringServiceListener::on_skier_upcoming, R"(["Jane"])", nullptr, nullptr},
    SpokenEvent{"SkierNoArgument", &ScoringServiceListener::on_skier_upcoming, "[]", nullptr, nullptr},
    SpokenEvent{"BoatInAnyArgument", &ScoringServiceListener::on_boat_in, "[42]", "Boat is in the course", "boat_in"},
    SpokenEvent{"BoatOut", &ScoringServiceListener::on_boat_out, "[]", "Boat has exited the course", "boat_out"},
    SpokenEvent{"ScoreDefaults", &ScoringServiceListener::on_score, "[{}]", "The skier scored no score", "score"},
    SpokenEvent{"Score", &ScoringServiceListener::on_score, R"([{"name": "Jane", "score": "3.00 @ 58 / 11.25"}])",
                "Jane scored 3.00 @ 58 / 11.25", "score"},
    SpokenEvent{"ScoreNotAMapping", &ScoringServiceListener::on_score, "[[1]]", nullptr, nullptr}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ListenerTest, MessageEventsPassDataAndTheOptionalSource) {
  listener_.on_message(Json::parse(R"([{"zel_message": "pass_data"}])").get<std::vector<Json>>());
  // With two arguments the second is the source and the first is passed on as given: the JSON text
  // stays a string. With one argument the source is null.
  listener_.on_message(Json::parse(R"(["{\"a\": 1}", "scoring"])").get<std::vector<Json>>());
  ASSERT_EQ(messages_.size(), 2U);
  EXPECT_EQ(messages_[0].first.dump(), R"({"zel_message":"pass_data"})");
  EXPECT_TRUE(messages_[0].second.is_null());
  EXPECT_EQ(messages_[1].first, "{\"a\": 1}");
  EXPECT_EQ(messages_[1].second, "scoring");
}

TEST_F(ListenerTest, StartTwiceMakesOneAttemptAndAFailureWaitsForStop) {
  listener_.start_socketio_thread();
  // This second start comes while the first attempt is still blocked in connect, and it must make
  // no new attempt.
  listener_.start_socketio_thread();
  EXPECT_EQ(connection_.wait_for_attempts(1), 1);
  connection_.release("certificate verify failed");
  EXPECT_THAT(status_.wait_for_count(1), ElementsAre("SocketIO error: certificate verify failed"));
  listener_.start_socketio_thread();  // failed state: nothing until Stop
  EXPECT_TRUE(listener_.is_listening());

  // Stop leaves the failed state even though disconnect throws, and still reports that listening
  // stopped.
  listener_.stop_socketio();
  EXPECT_FALSE(listener_.is_listening());
  EXPECT_EQ(connection_.disconnects_, 1);
  EXPECT_EQ(status_.wait_for_count(2).back(), "SocketIO stopped");

  // Clears the failure, and connect no longer blocks, so the next start's attempt succeeds at
  // once.
  connection_.release();
  listener_.start_socketio_thread();
  EXPECT_EQ(connection_.wait_for_attempts(2), 2);
  EXPECT_EQ(status_.wait_for_count(3).back(), "Connected to SocketIO");
}

TEST_F(ListenerTest, ConnectAndDisconnectHandlersSetTheStatusAndLog) {
  listener_.connect();
  listener_.disconnect();
  EXPECT_THAT(status_.wait_for_count(2), ElementsAre("Connected to SocketIO", "Disconnected from SocketIO"));
  EXPECT_THAT(testing::read_file("announcerLog.txt"), ::testing::HasSubstr(": connected"));
}

// A listener that goes while its failed attempt is still reporting waits for
// that attempt's thread, which uses the listener to its end.
TEST(ListenerLifetime, GoingWaitsForTheAttemptStillReporting) {
  testing::TempWorkDir dir;
  FakeConnection connection;
  const auto ignore = [](const std::string&) {};
  auto listener = std::make_unique<ScoringServiceListener>(connection, ignore, ignore, ignore,
                                                           [](const Json&, const Json&) {});
  std::mutex mutex;
  std::condition_variable changed;
  bool reporting = false;
  bool go_on = false;
  // Holds the attempt thread inside its failure report until go_on is set, so that thread is still
  // using the listener.
  listener->report_feed_state([&](const PeerState& state) {
    if (state.text != "connection failed") return;
    std::unique_lock lock(mutex);
    reporting = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go_on; });
  });
  listener->start_socketio_thread();
  connection.release("refused");
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, EVENT_WAIT_LIMIT, [&] { return reporting; }));
  }

  // Resets the listener on another thread so the test thread stays free to let the report finish;
  // each outcome is checked with wait_for.
  auto gone = std::async(std::launch::async, [&listener] { listener.reset(); });
  // Held by the report, the end cannot come; one that did not wait would.
  EXPECT_EQ(gone.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  {
    const std::lock_guard lock(mutex);
    // Set under the mutex so the waiting report cannot miss it between its check and its wait.
    go_on = true;
  }
  changed.notify_all();
  EXPECT_EQ(gone.wait_for(EVENT_WAIT_LIMIT), std::future_status::ready);
}

}  // namespace
}  // namespace tamsel
