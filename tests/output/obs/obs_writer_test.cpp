// The OBS writer: updates handed from any thread go out in order on the
// writer's own thread; while OBS is behind only the newest update per input
// waits; failures wait longer and longer before the next try, with one log
// line when OBS goes and one when it comes back. First against a scripted
// OBS, then against the fake OBS made to hang and to answer again.
#include "output/obs/obs_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "output/obs/obs_fixture.h"
#include "output/obs/obs_protocol.h"
#include "support/event_wait.h"
#include "support/waitable_texts.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT;
using testing::eventually;
using namespace std::chrono_literals;
using testing::FakeObsServer;
using testing::ObsHang;
using testing::WaitableTexts;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// An update as a short text: "MessageMid: Jane/48" or "MessageBoardColor: 3 rows".
std::string shown(const ObsUpdate& update) {
  // A background update shows its row count, and a text update shows its text, a slash and its
  // font size; for example, text(TEXT_SOURCE_EVENT, "E1") shows as "MessageEvent: E1/36".
  if (update.kind == ObsUpdate::Kind::background) return update.input + ": " + std::to_string(update.row_count) + " rows";
  return update.input + ": " + update.text + "/" + std::to_string(update.font_size);
}

// How the scripted OBS answers one update. confirmed succeeds, unreachable throws a plain
// ObsFailure, password_refused throws one of kind password_refused, and refused returns an error
// for that update alone.
enum class Outcome { confirmed, unreachable, refused, password_refused };

// OBS as a script: each try takes the next outcome (confirmed once the script
// is used up) and can be held until the test lets it go.
class ScriptedObs {
 public:
  // The script is used from the front; an empty script confirms every try.
  explicit ScriptedObs(std::deque<Outcome> script = {}) : script_(std::move(script)) {}

  // Each try takes one update, or one message's updates together.
  ObsWriter::Send send() {
    // The lambda captures this, so the ScriptedObs must outlive every writer that calls it.
    return [this](const std::vector<ObsUpdate>& updates) {
      std::vector<ObsUpdateResult> results;
      // Each update in the batch is one try: it is recorded, held while held_ is set, then given
      // the next outcome. A throw ends the whole batch, so its later updates are not tried and
      // sends_ does not grow. For example, with the script {unreachable} and a three-update
      // message, the first call records T1 and throws. The retry records T1, L1 and O1, so tries
      // ends up as T1, T1, L1, O1 and sends as [3].
      for (const ObsUpdate& update : updates) {
        Outcome outcome = Outcome::confirmed;
        {
          std::unique_lock lock(mutex_);
          tries_.push_back(shown(update));
          // The notify comes before the wait, so wait_for_tries sees a try even while that try is
          // held.
          changed_.notify_all();
          // Waiting on the same mutex and condition as hold and release lets a test stop the
          // writer's thread inside a send at a known point.
          changed_.wait(lock, [this] { return !held_; });
          if (!script_.empty()) {
            outcome = script_.front();
            script_.pop_front();
          }
        }
        if (outcome == Outcome::unreachable) throw ObsFailure("connect to 127.0.0.1:4455 failed: Connection refused");
        if (outcome == Outcome::password_refused) {
          throw ObsFailure("OBS closed the connection during Identify with code 4009: Authentication failed.",
                           ObsFailureKind::password_refused);
        }
        // An empty result means confirmed. refused fills it with OBS's error for this one update
        // while the rest of the batch goes on.
        results.emplace_back();
        if (outcome == Outcome::refused) {
          results.back().emplace("SetInputSettings failed with code 600: No source was found by the name of `" +
                                 update.input + "`.");
        }
      }
      // Only batches that returned reach sends_, so sends() counts answered tries only.
      const std::lock_guard lock(mutex_);
      sends_.push_back(updates.size());
      return results;
    };
  }
  // How many updates each try that got an answer carried.
  std::vector<std::size_t> sends() const {
    const std::lock_guard lock(mutex_);
    return sends_;
  }
  void hold() { set_held(true); }
  void release() { set_held(false); }
  // Returns false if fewer than count tries were made within EVENT_WAIT_LIMIT, so the ASSERT fails
  // instead of hanging.
  bool wait_for_tries(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, EVENT_WAIT_LIMIT, [&] { return tries_.size() >= count; });
  }
  std::vector<std::string> tries() const {
    const std::lock_guard lock(mutex_);
    return tries_;
  }

 private:
  void set_held(bool held) {
    {
      const std::lock_guard lock(mutex_);
      held_ = held;
    }
    // The condition is notified after the lock is released, so the woken threads do not block on
    // it at once.
    changed_.notify_all();
  }

  // mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Outcome> script_;
  std::vector<std::string> tries_;
  std::vector<std::size_t> sends_;
  // While this is true, every try blocks in send before it takes its outcome.
  bool held_ = false;
};

// What the writer told its observer, and the pauses it asked for.
struct Observed {
  // The first callback reports each update's outcome and the second each state change. names is
  // indexed by the state's integer value, so its order follows that enumeration.
  ObsWriterObserver observer() {
    return {[this](const ObsUpdate& update, bool confirmed) {
              sent.add(shown(update) + (confirmed ? " confirmed" : " not confirmed"));
            },
            [this](const ObsStateChange& change) {
              const char* names[] = {"connected", "unreachable", "not configured", "refused"};
              states.add(names[static_cast<int>(change.state)]);
              // since is kept so a test can check when a change was found; it is written on the
              // writer's thread.
              since.push_back(change.since);
            }};
  }
  ObsWriter::Pause pause() {
    // The writer calls this in place of waiting, so each back-off delay is recorded in
    // milliseconds and the tests never sleep for it; the 30000 ms pauses below pass at once.
    return [this](std::chrono::milliseconds delay) { pauses.add(std::to_string(delay.count())); };
  }
  WaitableTexts sent;
  WaitableTexts states;
  WaitableTexts pauses;
  std::vector<std::chrono::system_clock::time_point> since;  // the writer's thread only, read after it ended
};

// The log's lines without their timestamps.
std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  // Everything after the first ": " is kept, which drops the timestamp that starts each log line.
  for (const std::string& line : testing::read_lines("announcerLog.txt")) lines.push_back(line.substr(line.find(": ") + 2));
  return lines;
}

// The text updates in these tests use size 36.
ObsUpdate text(const char* input, const std::string& value) { return ObsUpdate::text_update(input, value, 36); }

class ObsWriterTest : public ::testing::Test {
 protected:
  // The writer gets the scripted send, default ObsRetryDelays and the recording pause. The
  // observer is set before start so that no report is missed.
  std::unique_ptr<ObsWriter> writer(ScriptedObs& obs) {
    auto made = std::make_unique<ObsWriter>(obs.send(), ObsRetryDelays{}, observed_.pause());
    made->set_observer(observed_.observer());
    made->start();
    return made;
  }
  // Over the real client, with settings that name no host.
  std::unique_ptr<ObsWriter> writer_without_host(const std::string& settings_file) {
    // An empty host makes the real client report "not configured". settings_file is the name that
    // the log line quotes, as the lake.json test below shows.
    ObsConnection nowhere;
    nowhere.host = "";
    nowhere.settings_file = settings_file;
    auto made = std::make_unique<ObsWriter>(nowhere);
    made->set_observer(observed_.observer());
    made->start();
    return made;
  }
  testing::TempWorkDir dir_;
  Observed observed_;
};

TEST_F(ObsWriterTest, HandingNeverWaitsForObsAndUpdatesGoOutInTheOrderGiven) {
  ScriptedObs obs;
  // Holding before the first hand-over stops the writer inside that update's send, so every later
  // hand-over happens while OBS is busy.
  obs.hold();
  auto obs_writer = writer(obs);
  obs_writer->send_text_to_obs(TEXT_SOURCE_EVENT, "E1", 36);
  ASSERT_TRUE(obs.wait_for_tries(1));
  // OBS is stuck in the first update; every other hand-over still returns.
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "", 48);
  obs_writer->send_text_to_obs(TEXT_SOURCE_BOT, "", 48);
  obs_writer->resize_leaderboard_background(TEXT_SOURCE_BOARD_COLOR, 3);
  obs_writer->send_text_to_obs(TEXT_SOURCE_ORDER, "RunningOrder (W3):\n1. Doe, Jane", 36);
  // Still one try: the four hand-overs returned while the writer's thread stayed inside the first
  // send.
  EXPECT_EQ(obs.tries().size(), 1u);
  obs.release();
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  // All five go out in hand-over order, because each is for a different input and none replaces
  // another.
  EXPECT_THAT(obs.tries(), ElementsAre("MessageEvent: E1/36", "MessageMid: /48", "MessageTop: /48",
                                       "MessageBoardColor: 3 rows", "MessageOrder: RunningOrder (W3):\n1. Doe, Jane/36"));
  EXPECT_THAT(observed_.states.all(), ElementsAre("connected"));
  // No failure means no pauses and no log lines.
  EXPECT_THAT(observed_.pauses.all(), IsEmpty());
  EXPECT_THAT(log_lines(), IsEmpty());
}

struct CoalescingCase {
  const char* name;
  // sent_after is what follows that first update, in order.
  std::vector<ObsUpdate> handed;  // while OBS is stuck in the update "MessageEvent: E1"
  std::vector<std::string> sent_after;
};

class Coalescing : public ObsWriterTest, public ::testing::WithParamInterface<CoalescingCase> {};

TEST_P(Coalescing, OnlyTheNewestPendingUpdatePerInputIsKeptInOrder) {
  ScriptedObs obs;
  obs.hold();
  auto obs_writer = writer(obs);
  obs_writer->hand(text(TEXT_SOURCE_EVENT, "E1"));
  ASSERT_TRUE(obs.wait_for_tries(1));
  for (const ObsUpdate& update : GetParam().handed) obs_writer->hand(update);
  obs.release();
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  std::vector<std::string> expected = {"MessageEvent: E1/36"};
  expected.insert(expected.end(), GetParam().sent_after.begin(), GetParam().sent_after.end());
  EXPECT_THAT(obs.tries(), ElementsAreArray(expected));
}

// NewerTextMovesBehindTheOthers: Mid A, Top T1, Mid B, Board L1 and Top T2 go out as Mid B, Board
// L1, Top T2, because a newer update drops the pending one for its input and queues at the end.
// TheInputInProgressIsSentAgain: E1 is in flight rather than pending, so E3 still follows it.
INSTANTIATE_TEST_SUITE_P(
    Pending, Coalescing,
    ::testing::Values(
        CoalescingCase{"NewerTextMovesBehindTheOthers",
                       {text(TEXT_SOURCE_MID, "A"), text(TEXT_SOURCE_BOT, "T1"), text(TEXT_SOURCE_MID, "B"),
                        text(TEXT_SOURCE_BOARD, "L1"), text(TEXT_SOURCE_BOT, "T2")},
                       {"MessageMid: B/36", "MessageBoard: L1/36", "MessageTop: T2/36"}},
        CoalescingCase{"TwoScoresLeaveTheSecondRound",
                       {text(TEXT_SOURCE_BOT, "T1"), text(TEXT_SOURCE_BOARD, "L1"),
                        ObsUpdate::background_update(TEXT_SOURCE_BOARD_COLOR, 1), text(TEXT_SOURCE_ORDER, "O1"),
                        text(TEXT_SOURCE_BOT, "T2"), text(TEXT_SOURCE_BOARD, "L2"),
                        ObsUpdate::background_update(TEXT_SOURCE_BOARD_COLOR, 2), text(TEXT_SOURCE_ORDER, "O2")},
                       {"MessageTop: T2/36", "MessageBoard: L2/36", "MessageBoardColor: 2 rows", "MessageOrder: O2/36"}},
        CoalescingCase{"TheInputInProgressIsSentAgain",
                       {text(TEXT_SOURCE_EVENT, "E2"), text(TEXT_SOURCE_EVENT, "E3")},
                       {"MessageEvent: E3/36"}},
        CoalescingCase{"DistinctInputsAllGoOut",
                       {text(TEXT_SOURCE_MID, ""), text(TEXT_SOURCE_BOT, ""), text(TEXT_SOURCE_BOARD, ""),
                        text(TEXT_SOURCE_ORDER, "")},
                       {"MessageMid: /36", "MessageTop: /36", "MessageBoard: /36", "MessageOrder: /36"}}),
    RowName());

// The sends [1, 2, 1, 2] come from four batches. E1 goes alone. The first message's two remaining
// updates, board colour 1 and O1, go together. Skier goes alone, then the second message's two. T1
// and L1 left the first message because the second message's Top and Board replaced them.
TEST_F(ObsWriterTest, AMessagesUpdatesGoOutTogetherInOrderAndNewerOnesStillWin) {
  ScriptedObs obs;
  obs.hold();
  auto obs_writer = writer(obs);
  obs_writer->hand(text(TEXT_SOURCE_EVENT, "E1"));
  ASSERT_TRUE(obs.wait_for_tries(1));
  // While OBS is busy: a score, a skier alone, and a second score whose
  // texts replace the first one's.
  obs_writer->hand_message({text(TEXT_SOURCE_BOT, "T1"), text(TEXT_SOURCE_BOARD, "L1"),
                            ObsUpdate::background_update(TEXT_SOURCE_BOARD_COLOR, 1), text(TEXT_SOURCE_ORDER, "O1")});
  obs_writer->hand(text(TEXT_SOURCE_MID, "Skier"));
  obs_writer->hand_message({text(TEXT_SOURCE_BOT, "T2"), text(TEXT_SOURCE_BOARD, "L2")});
  obs.release();
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(obs.tries(), ElementsAre("MessageEvent: E1/36", "MessageBoardColor: 1 rows", "MessageOrder: O1/36",
                                       "MessageMid: Skier/36", "MessageTop: T2/36", "MessageBoard: L2/36"));
  // Each number is how many updates one answered send carried.
  EXPECT_THAT(obs.sends(), ElementsAre(1u, 2u, 1u, 2u));
}

// The first send throws on its first update, so only T1 is tried. After one 1000 ms pause all
// three go again as one batch, which gives sends [3]. Each update is reported not confirmed once
// and then confirmed once.
TEST_F(ObsWriterTest, AMessageThatFailedIsTriedAgainWhole) {
  ScriptedObs obs({Outcome::unreachable});
  auto obs_writer = writer(obs);
  obs_writer->hand_message({text(TEXT_SOURCE_BOT, "T1"), text(TEXT_SOURCE_BOARD, "L1"), text(TEXT_SOURCE_ORDER, "O1")});
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(obs.tries(), ElementsAre("MessageTop: T1/36", "MessageTop: T1/36", "MessageBoard: L1/36",
                                       "MessageOrder: O1/36"));
  EXPECT_THAT(obs.sends(), ElementsAre(3u));
  EXPECT_THAT(observed_.pauses.all(), ElementsAre("1000"));
  EXPECT_THAT(observed_.sent.all(),
              ElementsAre("MessageTop: T1/36 not confirmed", "MessageBoard: L1/36 not confirmed",
                          "MessageOrder: O1/36 not confirmed", "MessageTop: T1/36 confirmed",
                          "MessageBoard: L1/36 confirmed", "MessageOrder: O1/36 confirmed"));
}

// A refused password is tried again slowly, not in a loop: each try is one
// more failed login in OBS's log.
TEST_F(ObsWriterTest, ARefusedPasswordIsTriedAgainAtASlowPaceWithOneLine) {
  // Two refused logins, then the used-up script confirms. Both pauses are 30000 ms, while an
  // unreachable OBS starts at 1000 ms.
  ScriptedObs obs({Outcome::password_refused, Outcome::password_refused});
  auto obs_writer = writer(obs);
  obs_writer->hand(text(TEXT_SOURCE_MID, "Jane"));
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(observed_.pauses.all(), ElementsAre("30000", "30000"));
  // Destroying the writer stops its thread, so the states and log lines read next are complete.
  obs_writer.reset();
  EXPECT_THAT(observed_.states.all(), ElementsAre("refused", "connected"));
  EXPECT_THAT(log_lines(), ElementsAre("OBS refused the connection: OBS closed the connection during Identify with "
                                       "code 4009: Authentication failed.; overlay updates wait and are retried, only "
                                       "the newest per input is kept",
                                       "OBS back: overlay updates are sent again"));
}

// Six unreachable tries, then confirmed. The pauses double from 1000 to 2000 to 4000 and then stay
// at the 5000 ms ceiling for the rest, six in all. That makes seven tries and seven reports: six
// not confirmed, one confirmed.
TEST_F(ObsWriterTest, FailuresWaitLongerUpToFiveSecondsWithOneLineWhenObsGoesAndOneWhenItIsBack) {
  ScriptedObs obs({Outcome::unreachable, Outcome::unreachable, Outcome::unreachable, Outcome::unreachable,
                   Outcome::unreachable, Outcome::unreachable, Outcome::confirmed, Outcome::unreachable});
  auto obs_writer = writer(obs);
  const auto before = std::chrono::system_clock::now();
  obs_writer->hand(text(TEXT_SOURCE_MID, "Jane"));
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  // The update that failed is tried again until OBS takes it.
  EXPECT_EQ(obs.tries(), std::vector<std::string>(7, "MessageMid: Jane/36"));
  EXPECT_THAT(observed_.pauses.all(), ElementsAre("1000", "2000", "4000", "5000", "5000", "5000"));
  EXPECT_EQ(observed_.sent.all().back(), "MessageMid: Jane/36 confirmed");
  EXPECT_EQ(observed_.sent.all().size(), 7u);

  // After a success the next failure starts again from the first delay.
  obs_writer->hand(text(TEXT_SOURCE_BOT, "Score"));
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  // The eighth outcome fails the Score update, and its pause is 1000 again. The used-up script
  // then confirms it.
  EXPECT_EQ(observed_.pauses.all().back(), "1000");
  obs_writer.reset();

  EXPECT_THAT(observed_.states.all(), ElementsAre("unreachable", "connected", "unreachable", "connected"));
  // The first change's since is no earlier than the hand-over, so it marks when OBS was found
  // gone.
  EXPECT_GE(observed_.since.front(), before);
  const std::string unreachable =
      "OBS unreachable: connect to 127.0.0.1:4455 failed: Connection refused; overlay updates wait and are retried, "
      "only the newest per input is kept";
  const std::string back = "OBS back: overlay updates are sent again";
  // One line per change of state, not one per try: six failed tries wrote one "unreachable" line.
  EXPECT_THAT(log_lines(), ElementsAre(unreachable, back, unreachable, back));
}

// A refused update gets a result rather than a throw. It is reported not confirmed and logged once
// with OBS's text, it is not tried again and it causes no pause. The state stays connected, since
// OBS answered.
TEST_F(ObsWriterTest, ARefusedUpdateIsLoggedAloneAndNotTriedAgain) {
  ScriptedObs obs({Outcome::refused});
  auto obs_writer = writer(obs);
  obs_writer->hand(text("NoSuchInput", "Jane"));
  obs_writer->resize_leaderboard_background(TEXT_SOURCE_BOARD_COLOR, 0);
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(obs.tries(), ElementsAre("NoSuchInput: Jane/36", "MessageBoardColor: 0 rows"));
  EXPECT_THAT(observed_.sent.all(), ElementsAre("NoSuchInput: Jane/36 not confirmed",
                                                "MessageBoardColor: 0 rows confirmed"));
  EXPECT_THAT(observed_.pauses.all(), IsEmpty());
  EXPECT_THAT(observed_.states.all(), ElementsAre("connected"));
  EXPECT_THAT(log_lines(), ElementsAre("OBS text failed NoSuchInput: SetInputSettings failed with code 600: No source "
                                       "was found by the name of `NoSuchInput`."));
}

// The pause hands a newer Mid text while the writer waits after Older failed. Tries show Older,
// then Score, then Newer: the failed Older is dropped, and Newer queues behind Score.
TEST_F(ObsWriterTest, AFailedUpdateGivesWayToANewerOneForItsInput) {
  ScriptedObs obs({Outcome::unreachable});
  // Set after construction, because the pause lambda needs the writer it belongs to; it runs only
  // after start.
  ObsWriter* handing = nullptr;
  // The newer text comes while the writer waits to try again.
  ObsWriter obs_writer(obs.send(), ObsRetryDelays{}, [&](std::chrono::milliseconds) {
    handing->hand(text(TEXT_SOURCE_MID, "Newer"));
  });
  handing = &obs_writer;
  // Both updates are handed before start, so they wait in the queue when the thread begins.
  obs_writer.hand(text(TEXT_SOURCE_MID, "Older"));
  obs_writer.hand(text(TEXT_SOURCE_BOT, "Score"));
  obs_writer.start();
  ASSERT_TRUE(obs_writer.wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(obs.tries(), ElementsAre("MessageMid: Older/36", "MessageTop: Score/36", "MessageMid: Newer/36"));
}

// Without a host nothing is tried. The update is reported not confirmed, the state is not
// configured, and one log line names the settings file.
TEST_F(ObsWriterTest, WithoutAHostNothingIsSentAndOneLineSaysWhy) {
  const std::unique_ptr<ObsWriter> obs_writer = writer_without_host(SETTINGS_FILE);
  obs_writer->send_text_to_obs(TEXT_SOURCE_EVENT, "E1", 36);
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(observed_.states.all(), ElementsAre("not configured"));
  EXPECT_THAT(observed_.sent.all(), ElementsAre("MessageEvent: E1/36 not confirmed"));
  EXPECT_THAT(log_lines(), ElementsAre("OBS is not configured: the \"obs\" object of tamselSettings.json names no "
                                       "host; overlay texts are not sent"));
}

// The expected requestData of a text update, built as Json so that it compares by value.
Json text_request(const char* input, const std::string& value, int size) {
  return {{"inputName", input},
          {"inputSettings", {{"text", value}, {"font", {{"face", "Arial"}, {"size", size}}}}},
          {"overlay", false}};
}

// Re-init hands the writer the corrected settings: the next update goes to
// the OBS they name.
TEST_F(ObsWriterTest, ANewConnectionTakesOverFromTheNextUpdate) {
  // E1 goes nowhere. After use_connection, only E2 reaches the server. Going from not configured
  // to connected adds no log line, unlike coming back from unreachable.
  FakeObsServer server(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  const std::unique_ptr<ObsWriter> obs_writer = writer_without_host("lake.json");
  obs_writer->send_text_to_obs(TEXT_SOURCE_EVENT, "E1", 36);
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  obs_writer->use_connection(fake_obs_connection(server.port()));
  obs_writer->send_text_to_obs(TEXT_SOURCE_EVENT, "E2", 36);
  ASSERT_TRUE(observed_.states.wait_for("connected"));
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(observed_.states.all(), ElementsAre("not configured", "connected"));
  EXPECT_THAT(observed_.sent.all(), ElementsAre("MessageEvent: E1/36 not confirmed", "MessageEvent: E2/36 confirmed"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0]["requestData"], text_request(TEXT_SOURCE_EVENT, "E2", 36));
  EXPECT_THAT(log_lines(), ElementsAre("OBS is not configured: the \"obs\" object of lake.json names no host; "
                                       "overlay texts are not sent"));
}

TEST_F(ObsWriterTest, AHungObsShowsTheNewestTextsOfEveryInputOnceItAnswersAgain) {
  FakeObsServer server(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD, .hang = ObsHang::before_upgrade});
  // OBS takes the TCP connection but never upgrades, so each try ends after impatient's 1000 ms.
  // Short retry delays keep the waits between tries brief.
  ObsWriter obs_writer(impatient(fake_obs_connection(server.port())), ObsRetryDelays{50ms, 200ms});
  obs_writer.set_observer(observed_.observer());
  obs_writer.start();
  // Start-up's five texts, then two scores' updates, handed while OBS takes
  // connections and never answers.
  obs_writer.send_text_to_obs(TEXT_SOURCE_EVENT, "E1", 36);
  for (const char* input : {TEXT_SOURCE_MID, TEXT_SOURCE_BOT, TEXT_SOURCE_BOARD, TEXT_SOURCE_ORDER}) {
    obs_writer.send_text_to_obs(input, "", 48);
  }
  for (const std::string round : {"1", "2"}) {
    obs_writer.send_text_to_obs(TEXT_SOURCE_MID, "Skier " + round, 48);
    obs_writer.send_text_to_obs(TEXT_SOURCE_BOT, "Score " + round, 36);
    obs_writer.send_text_to_obs(TEXT_SOURCE_BOARD, "Board " + round, 36);
    obs_writer.resize_leaderboard_background(TEXT_SOURCE_BOARD_COLOR, std::stoi(round));
    obs_writer.send_text_to_obs(TEXT_SOURCE_ORDER, "Order " + round, 36);
  }
  // Nothing arrives while OBS hangs, since no try gets past the upgrade.
  EXPECT_THAT(server.requests(), IsEmpty());
  ASSERT_TRUE(observed_.states.wait_for("unreachable"));
  // A second subprotocol record means the writer timed out and came back for another try, so the
  // hang ends while it is retrying.
  ASSERT_TRUE(eventually([&] { return server.subprotocols().size() >= 2; })) << "no second try";

  server.set_hang(ObsHang::none);
  ASSERT_TRUE(observed_.states.wait_for("connected"));
  ASSERT_TRUE(obs_writer.wait_until_idle(EVENT_WAIT_LIMIT));
  std::vector<Json> requests;
  for (const Json& request : server.requests()) requests.push_back(request["requestData"]);
  // One round: each input once, with its newest text.
  EXPECT_THAT(requests, ElementsAre(text_request(TEXT_SOURCE_EVENT, "E1", 36),
                                    text_request(TEXT_SOURCE_MID, "Skier 2", 48),
                                    text_request(TEXT_SOURCE_BOT, "Score 2", 36),
                                    text_request(TEXT_SOURCE_BOARD, "Board 2", 36),
                                    Json{{"inputName", TEXT_SOURCE_BOARD_COLOR},
                                         {"inputSettings", {{"width", 150}, {"height", 70}}},
                                         {"overlay", true}},
                                    text_request(TEXT_SOURCE_ORDER, "Order 2", 36)));
  const std::vector<std::string> lines = log_lines();
  // Exactly two lines over all the timed-out tries: one when OBS went and one when it came back.
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "OBS unreachable: WebSocket upgrade timed out after 1000 ms; overlay updates wait and are "
                      "retried, only the newest per input is kept");
  EXPECT_EQ(lines[1], "OBS back: overlay updates are sent again");
}

// While nothing is to be sent, the writer's check (a ping on the kept
// session, or a new session when there is none) finds out what became of
// OBS, naming a refused password apart from a missing or hung OBS.
enum class AfterConnecting { nothing, kill, freeze, change_password };

struct IdleCase {
  const char* name;
  const char* server_password;  // the fake OBS's
  const char* password;         // the writer's
  AfterConnecting after;        // what becomes of the fake OBS once the writer knows it is there
  const char* state;            // "{state}/{failure kind}"
  const char* logged;           // the start of the line when OBS went
};

class ObsIdleCheck : public ObsWriterTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(ObsIdleCheck, NamesWhatBecameOfObsWithoutAnUpdate) {
  const IdleCase& c = GetParam();
  // Held by unique_ptr so that the kill case can destroy the server during the test.
  auto server = std::make_unique<FakeObsServer>(testing::FakeObsOptions{.password = c.server_password});
  // Before the writer, whose thread reports into it until the writer is gone.
  WaitableTexts states;
  ObsWriter obs_writer(impatient(fake_obs_connection(server->port(), c.password)),
                       ObsRetryDelays{.idle_check = 50ms});
  // The first slot is empty, since only states are watched. While connected, the failure field
  // reads as its first name, so a connected state matches "connected/unreachable".
  obs_writer.set_observer({{}, [&states](const ObsStateChange& change) {
                             const char* names[] = {"connected", "unreachable", "not configured", "refused"};
                             const char* kinds[] = {"unreachable", "timed out", "wrong password", "no password"};
                             states.add(std::string(names[static_cast<int>(change.state)]) + "/" +
                                        kinds[static_cast<int>(change.failure)]);
                           }});
  obs_writer.start();
  if (c.after != AfterConnecting::nothing) {
    // Waits until the writer has a session before changing the server, so that the idle check, not
    // start-up, is what finds the change.
    ASSERT_TRUE(states.wait_for("connected/unreachable")) << ::testing::PrintToString(states.all());
    if (c.after == AfterConnecting::kill) server.reset();
    if (c.after == AfterConnecting::freeze) server->freeze();
    if (c.after == AfterConnecting::change_password) server->change_password("lakesidey");
  }
  // No update is handed in this test, so only the idle check can produce this state.
  ASSERT_TRUE(states.wait_for(c.state)) << ::testing::PrintToString(states.all());
  const std::vector<std::string> lines = log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.back(), ::testing::StartsWith(c.logged));
  // The check is no request, and an OBS that is there keeps its one session.
  if (server) {
    EXPECT_THAT(server->requests(), IsEmpty());
    if (c.after == AfterConnecting::freeze) {
      EXPECT_EQ(server->sessions(), 1u);
    }
  }
}

// KilledWhileIdle: the new session's connect is refused. HungWhileIdle: the ping on the kept
// session times out after 1000 ms. The password rows end refused, with kind wrong password or no
// password.
INSTANTIATE_TEST_SUITE_P(
    Fakes, ObsIdleCheck,
    ::testing::Values(
        IdleCase{"KilledWhileIdle", OBS_TEST_PASSWORD, OBS_TEST_PASSWORD, AfterConnecting::kill,
                 "unreachable/unreachable", "OBS unreachable: connect to 127.0.0.1:"},
        IdleCase{"HungWhileIdle", OBS_TEST_PASSWORD, OBS_TEST_PASSWORD, AfterConnecting::freeze,
                 "unreachable/timed out", "OBS unreachable: Ping timed out after 1000 ms"},
        IdleCase{"PasswordChangedWhileConnected", OBS_TEST_PASSWORD, OBS_TEST_PASSWORD,
                 AfterConnecting::change_password, "refused/wrong password",
                 "OBS refused the connection: OBS closed the connection during Identify with code 4009"},
        IdleCase{"WrongPassword", OBS_TEST_PASSWORD, "lakesidey", AfterConnecting::nothing, "refused/wrong password",
                 "OBS refused the connection: OBS closed the connection during Identify with code 4009"},
        IdleCase{"NoPassword", OBS_TEST_PASSWORD, "", AfterConnecting::nothing, "refused/no password",
                 "OBS refused the connection: OBS asks for a password, but TAMSEL_OBS_PASSWORD is not set"}),
    RowName());

// Settings that name a host again (Re-init) bring the line back at once, not
// with the next update.
TEST_F(ObsWriterTest, AHostNamedAgainIsCheckedAtOnce) {
  // After use_connection names a host, the writer reaches connected with no update: there is no
  // request and nothing is reported as sent.
  FakeObsServer server(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  const std::unique_ptr<ObsWriter> obs_writer = writer_without_host("lake.json");
  ASSERT_TRUE(observed_.states.wait_for("not configured"));
  obs_writer->use_connection(fake_obs_connection(server.port()));
  ASSERT_TRUE(observed_.states.wait_for("connected"));
  EXPECT_THAT(server.requests(), IsEmpty());
  EXPECT_THAT(observed_.sent.all(), IsEmpty());
}

}  // namespace
}  // namespace tamsel

namespace tamsel {
namespace {

// The real client's one kept session, against the fake OBS: what OBS sees
// of it (sessions, requests, batches) and what the writer makes of OBS
// going, hanging, coming back and changing its password.
class KeptSession : public ObsWriterTest {
 protected:
  // Timeouts are cut to 1000 ms and the default retry delays are short, so failures show up
  // quickly.
  std::unique_ptr<ObsWriter> writer_on(unsigned short port, ObsRetryDelays delays = {50ms, 200ms, 50ms}) {
    auto made = std::make_unique<ObsWriter>(impatient(fake_obs_connection(port)), delays);
    made->set_observer(observed_.observer());
    made->start();
    return made;
  }
  // The inputs and texts of the SetInputSettings requests OBS received, in order.
  static std::vector<std::string> texts_set(const FakeObsServer& server) {
    std::vector<std::string> texts;
    for (const Json& request : server.requests()) {
      if (request.value("requestType", "") != "SetInputSettings") continue;
      const Json& data = request["requestData"];
      texts.push_back(data["inputName"].get<std::string>() + ": " + data["inputSettings"].value("text", "(panel)"));
    }
    return texts;
  }
};

// 500 updates, each waited out, then at least 200 idle checks at 5 ms. One session and exactly 500
// requests show that the session lasted and that no check made a request.
TEST_F(KeptSession, LivesThroughFiveHundredUpdatesAndTheChecksOfALongIdle) {
  FakeObsServer server(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  const std::unique_ptr<ObsWriter> obs_writer = writer_on(server.port(), ObsRetryDelays{.idle_check = 5ms});
  for (int update = 0; update < 500; ++update) {
    obs_writer->send_text_to_obs(update % 2 == 0 ? TEXT_SOURCE_MID : TEXT_SOURCE_BOT, std::to_string(update), 36);
    ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  }
  // An hour of idle at the usual pace is 1,200 checks; 200 at this one.
  ASSERT_TRUE(eventually([&] { return server.pings() >= 200; })) << server.pings() << " pings";
  EXPECT_EQ(server.sessions(), 1u);
  EXPECT_EQ(texts_set(server).size(), 500u);
  EXPECT_EQ(server.requests().size(), 500u) << "a check made a request";
  EXPECT_THAT(observed_.states.all(), ElementsAre("connected"));
  EXPECT_THAT(log_lines(), IsEmpty());
}

// The idle check notices the kill with no update. Skier 2 then replaces Skier 1 and queues behind
// Score 1, so the returning OBS gets Score 1 and then Skier 2 over one new session.
TEST_F(KeptSession, AKilledObsIsSeenWithoutAnUpdateAndOnceBackGetsOneNewSessionWithTheNewestTexts) {
  auto server = std::make_unique<FakeObsServer>(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  const unsigned short port = server->port();
  const std::unique_ptr<ObsWriter> obs_writer = writer_on(port);
  obs_writer->send_text_to_obs(TEXT_SOURCE_EVENT, "E1", 36);
  ASSERT_TRUE(observed_.sent.wait_for("MessageEvent: E1/36 confirmed"));
  server.reset();
  ASSERT_TRUE(observed_.states.wait_for("unreachable")) << "nothing noticed OBS going";
  EXPECT_THAT(observed_.sent.all(), ElementsAre("MessageEvent: E1/36 confirmed"));

  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "Skier 1", 48);
  obs_writer->send_text_to_obs(TEXT_SOURCE_BOT, "Score 1", 36);
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "Skier 2", 48);
  // Score 1 failing shows that the writer tried while OBS was gone, before a server comes back on
  // that port.
  ASSERT_TRUE(observed_.sent.wait_for("MessageTop: Score 1/36 not confirmed"));
  // The new server takes the old port, so the writer's unchanged connection reaches it.
  server = std::make_unique<FakeObsServer>(testing::FakeObsOptions{.port = port, .password = OBS_TEST_PASSWORD});
  // Waits for the second "connected"; the first came at start-up.
  ASSERT_TRUE(observed_.states.wait_for("connected", 2));
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_EQ(server->sessions(), 1u);
  EXPECT_THAT(texts_set(*server), ElementsAre("MessageTop: Score 1", "MessageMid: Skier 2"));
  EXPECT_THAT(log_lines(), ElementsAre(::testing::StartsWith("OBS unreachable: "),
                                       "OBS back: overlay updates are sent again"));
}

// After the freeze, Skier 1 times out and the state becomes unreachable. Skier 2 is handed while
// OBS still hangs. Once thawed, Skier 2 is confirmed and is the last text OBS received.
TEST_F(KeptSession, AHungObsCostsABoundedWaitAndTheNewestTextWinsOnceItAnswers) {
  FakeObsServer server(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  const std::unique_ptr<ObsWriter> obs_writer = writer_on(server.port());
  obs_writer->send_text_to_obs(TEXT_SOURCE_EVENT, "E1", 36);
  ASSERT_TRUE(observed_.sent.wait_for("MessageEvent: E1/36 confirmed"));
  server.freeze();
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "Skier 1", 48);
  ASSERT_TRUE(observed_.sent.wait_for("MessageMid: Skier 1/48 not confirmed"));
  ASSERT_TRUE(observed_.states.wait_for("unreachable"));
  obs_writer->send_text_to_obs(TEXT_SOURCE_MID, "Skier 2", 48);
  server.thaw();
  ASSERT_TRUE(observed_.sent.wait_for("MessageMid: Skier 2/48 confirmed"));
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_EQ(texts_set(server).back(), "MessageMid: Skier 2");
  const std::vector<std::string> lines = log_lines();
  ASSERT_FALSE(lines.empty());
  // The update or a check, whichever asked first, waited its one bound.
  EXPECT_THAT(lines.front(), ::testing::AllOf(::testing::StartsWith("OBS unreachable: "),
                                              ::testing::HasSubstr(" timed out after 1000 ms")));
}

// The server knows five inputs, not MessageBoard. The four updates go as one batch; only Board
// fails and is logged once, the others apply, and the state stays connected.
TEST_F(KeptSession, AMessageGoesAsOneBatchWhereAMissingInputIsReportedOnceAndTheOthersApply) {
  FakeObsServer server(testing::FakeObsOptions{
      .password = OBS_TEST_PASSWORD, .inputs = {TEXT_SOURCE_EVENT, TEXT_SOURCE_MID, TEXT_SOURCE_BOT, TEXT_SOURCE_ORDER,
                                                TEXT_SOURCE_BOARD_COLOR}});
  const std::unique_ptr<ObsWriter> obs_writer = writer_on(server.port());
  obs_writer->hand_message({text(TEXT_SOURCE_BOT, "Score"), text(TEXT_SOURCE_BOARD, "Board"),
                            ObsUpdate::background_update(TEXT_SOURCE_BOARD_COLOR, 2), text(TEXT_SOURCE_ORDER, "Order")});
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(server.batch_sizes(), ElementsAre(4u));
  EXPECT_THAT(texts_set(server), ElementsAre("MessageTop: Score", "MessageBoard: Board", "MessageBoardColor: (panel)",
                                             "MessageOrder: Order"));
  EXPECT_THAT(observed_.sent.all(),
              ElementsAre("MessageTop: Score/36 confirmed", "MessageBoard: Board/36 not confirmed",
                          "MessageBoardColor: 2 rows confirmed", "MessageOrder: Order/36 confirmed"));
  EXPECT_THAT(log_lines(), ElementsAre("OBS text failed MessageBoard: SetInputSettings failed with code 600: No "
                                       "source was found by the name of `MessageBoard`."));
  EXPECT_THAT(observed_.states.all(), ElementsAre("connected"));
}

// Re-init or the Connections dialog's OK: the old session is closed and the
// new one opened at once, before any update needs it.
TEST_F(KeptSession, NewSettingsCloseTheOldSessionAndOpenTheNewOneBeforeTheNextUpdate) {
  FakeObsServer old_obs(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  FakeObsServer new_obs(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  const std::unique_ptr<ObsWriter> obs_writer = writer_on(old_obs.port());
  obs_writer->send_text_to_obs(TEXT_SOURCE_EVENT, "E1", 36);
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  obs_writer->use_connection(impatient(fake_obs_connection(new_obs.port())));
  ASSERT_TRUE(eventually([&] { return new_obs.sessions() == 1; }));
  EXPECT_THAT(old_obs.client_close_codes(), ElementsAre(1000));
  obs_writer->send_text_to_obs(TEXT_SOURCE_EVENT, "E2", 36);
  ASSERT_TRUE(obs_writer->wait_until_idle(EVENT_WAIT_LIMIT));
  EXPECT_THAT(texts_set(new_obs), ElementsAre("MessageEvent: E2"));
  EXPECT_EQ(new_obs.sessions(), 1u);
  EXPECT_EQ(old_obs.sessions(), 1u);
}

}  // namespace
}  // namespace tamsel
