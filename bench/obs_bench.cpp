// obs_bench: the OBS writer on its one kept session, against the fake OBS
// server on loopback. Each figure is set against a baseline measured in the
// same run, the two taking turns in blocks, so a change in the machine's load
// hits both; each prints the medians and its ratio:
//   ratio obs: one update through the writer (handed until confirmed) over
//     the same update made by obs-websocket-js (connect, Hello, Identify,
//     SetInputSettings, close), as a client that keeps no session does it;
//   ratio obs_large_board: a 1,000-skier board (29 KB) over a small update,
//     both through the writer: whether a large frame waits for TCP;
//   ratio obs_first_text: a pass line sent to the legacy relay until OBS has
//     confirmed its "MessageMid" text, over one bare SetInputSettings round
//     trip on an open session to the same server;
//   ratio obs_score_texts: a score line sent to the relay until OBS has
//     confirmed all four of its texts, over one bare RequestBatch of the same
//     four requests on an open session.
// Then the sessions OBS saw opened: in an hour of idle (its 1,200 checks,
// made quick), and in a replay of 300 skiers with three losses of the
// connection injected.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "announcer/composer_fakes.h"
#include "app/obs_overlay.h"
#include "core/json.h"
#include "core/render.h"
#include "intake/relay_harness.h"
#include "output/obs/obs_session.h"
#include "output/obs/obs_update.h"
#include "output/obs/obs_writer.h"
#include "peers/fake_obs_server.h"
#include "quiet_console.h"

extern char** environ;

namespace {

using tamsel::Json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int BLOCKS = 3;
constexpr int WARM_UP_ROUNDS = 20;
constexpr int ROUNDS = 100;
constexpr int IDLE_CHECKS_PER_HOUR = 3600 / 3;
constexpr int REPLAY_SKIERS = 300;
constexpr int REPLAY_LOSSES = 3;
constexpr const char* PASSWORD = "lakesidex";
const std::string BOARD = "Open Women\n1 Jane Doe 3.00 @ 58 / 11.25";

// What the bench prints, held back while the console is quiet.
std::ostringstream results;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const std::string& name, const std::string& what, const std::vector<double>& times,
            const std::string& baseline_what, const std::vector<double>& baseline) {
  results << what << " median ms: " << tamsel::render_double(median(times)) << " over " << times.size()
            << " rounds\n";
  results << baseline_what << " median ms: " << tamsel::render_double(median(baseline)) << " over "
            << baseline.size() << " rounds\n";
  results << "ratio " << name << ": " << tamsel::render_double(median(times) / median(baseline)) << "\n";
}

// A board of 1,000 skiers, about 29 KB.
std::string large_board() {
  std::string board = "Open Women\n";
  for (int row = 1; row <= 1000; ++row) {
    board += std::to_string(row) + ". Skier Number " + std::to_string(1000 + row) + " - 45.5\n";
  }
  return board;
}

tamsel::ObsConnection connection_to(const tamsel::testing::FakeObsServer& server) {
  tamsel::ObsConnection connection;
  connection.host = "127.0.0.1";
  connection.port = server.port();
  connection.password = PASSWORD;
  return connection;
}

// The updates OBS confirmed to a writer, counted as they come.
class Confirmations {
 public:
  tamsel::ObsWriterObserver observer() {
    return {[this](const tamsel::ObsUpdate&, bool confirmed) {
              if (!confirmed) return;
              {
                const std::lock_guard lock(mutex_);
                ++count_;
              }
              changed_.notify_all();
            },
            {}};
  }
  std::size_t count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }
  // Until `count` updates have been confirmed in all; false after a minute.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

// A writer on `server`, started, with its confirmations counted.
struct CountedWriter {
  explicit CountedWriter(const tamsel::testing::FakeObsServer& server, tamsel::ObsRetryDelays delays = {})
      : writer(connection_to(server), delays) {
    writer.set_observer(confirmations.observer());
    writer.start();
  }
  // One round: `send` hands something that OBS confirms `updates` times.
  double round_ms(std::size_t updates, const std::function<void()>& send) {
    const std::size_t before = confirmations.count();
    const auto started = Clock::now();
    send();
    if (!confirmations.wait_for(before + updates)) {
      std::cerr << "OBS did not confirm every update\n";
      std::exit(1);
    }
    return ms_since(started);
  }

  Confirmations confirmations;
  tamsel::ObsWriter writer;
};

// `rounds` times `round`, after the warm-up; each round's milliseconds.
std::vector<double> times_ms(const std::function<double()>& round) {
  std::vector<double> times;
  for (int index = 0; index < WARM_UP_ROUNDS + ROUNDS; ++index) {
    const double took = round();
    if (index >= WARM_UP_ROUNDS) times.push_back(took);
  }
  return times;
}

double timed_ms(const std::function<void()>& step) {
  const auto started = Clock::now();
  step();
  return ms_since(started);
}

// Runs the Node baseline without a shell and returns what it printed.
std::string run_node(const std::string& url) {
  const std::string script = std::string(TAMSEL_PEERS_DIR) + "/obs_websocket_js_rounds.mjs";
  const std::string rounds = std::to_string(ROUNDS);
  std::vector<char*> argv = {const_cast<char*>("node"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(url.c_str()), const_cast<char*>(rounds.c_str()), nullptr};
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  std::string output;
  char bytes[256];
  for (ssize_t got; spawned == 0 && (got = read(pipe_ends[0], bytes, sizeof bytes)) > 0;) {
    output.append(bytes, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : "";
}

tamsel::ObsRequest text_request(const char* input, const std::string& text, int size) {
  return {"SetInputSettings",
          {{"inputName", input},
           {"inputSettings", {{"text", text}, {"font", {{"face", "Arial"}, {"size", size}}}}},
           {"overlay", false}}};
}

std::string skier(int index) { return "Skier" + std::to_string(index % 12) + ", Jane"; }

Json pass_payload(int index) {
  return {{"athleteName", skier(index)}, {"passNumber", 2},      {"speed", 55},        {"rope", "13.00"},
          {"athleteEvent", "Slalom"},    {"round", 1},           {"athleteDivision", "W3"},
          {"athleteRegion", "TX"}};
}

Json score_payload(int index) {
  return {{"athleteName", skier(index)}, {"passNumber", 2}, {"score", "3.00 @ 58 / 11.25"},
          {"athleteEvent", "Slalom"},    {"round", 1}};
}

std::string legacy_line(const char* kind, const Json& payload) {
  return std::string("KolbreckANN-") + kind + ": " + payload.dump() + "\n";
}

Json action_message(const char* kind, const Json& payload) {
  return {{"target", "KolbreckANN"}, {"zel_message", kind}, {"zel_payload", payload}};
}

// ratio obs and obs_large_board.
int single_updates(tamsel::testing::FakeObsServer& server) {
  CountedWriter counted(server);
  const auto update = [&](const std::string& board) {
    return counted.round_ms(1, [&] { counted.writer.send_text_to_obs(tamsel::TEXT_SOURCE_BOARD, board, 36); });
  };
  setenv("OBS_BENCH_PASSWORD", PASSWORD, 1);
  const std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int block = 0; block < BLOCKS; ++block) {
    const std::vector<double> our_block = times_ms([&] { return update(BOARD); });
    ours.insert(ours.end(), our_block.begin(), our_block.end());
    const Json baseline = Json::parse(run_node(url), nullptr, false);
    if (!baseline.is_object() || !baseline.contains("timesMs")) {
      std::cerr << "obs-websocket-js baseline failed: run npm ci in tests/peers\n";
      return 1;
    }
    for (const Json& time : baseline["timesMs"]) theirs.push_back(time.get<double>());
  }
  report("obs", "one update on the kept session", ours, "obs-websocket-js, one update", theirs);

  const std::string large = large_board();
  std::vector<double> small_times;
  std::vector<double> large_times;
  for (int block = 0; block < BLOCKS; ++block) {
    const std::vector<double> small_block = times_ms([&] { return update(BOARD); });
    small_times.insert(small_times.end(), small_block.begin(), small_block.end());
    const std::vector<double> large_block = times_ms([&] { return update(large); });
    large_times.insert(large_times.end(), large_block.begin(), large_block.end());
  }
  const Json last_text = server.requests().back()["requestData"]["inputSettings"]["text"];
  if (!last_text.is_string() || last_text.get<std::string>() != large) {
    std::cerr << "the fake OBS server did not receive the large board whole\n";
    return 1;
  }
  report("obs_large_board", "large board update (" + std::to_string(large.size()) + " bytes)", large_times,
         "small update", small_times);
  return 0;
}

// ratio obs_first_text and obs_score_texts: the whole road from the relay.
int relay_to_obs(tamsel::testing::FakeObsServer& server) {
  CountedWriter counted(server);
  tamsel::ObsOverlay overlay(counted.writer);
  tamsel::testing::ComposerOnFakes fakes(overlay, "BENCH");
  tamsel::testing::RelayUnderTest relay(tamsel::zel_tcp_handler(fakes.composer));
  tamsel::testing::LegacyClient client(relay.port());
  tamsel::ObsSession bare(connection_to(server));
  bare.open();

  int skier_index = 0;
  const auto pass_round = [&] {
    return counted.round_ms(1, [&] { client.send(legacy_line("pass_data", pass_payload(++skier_index))); });
  };
  // The clock moves on, so that no score is taken for a repeat.
  const auto score_round = [&] {
    fakes.clock.advance(30.0);
    return counted.round_ms(4, [&] { client.send(legacy_line("scoring_score", score_payload(++skier_index))); });
  };
  const std::string skier_text = "Announced Skier: Jane Doe at 34 mph 28 off";
  const std::vector<tamsel::ObsRequest> score_requests = {
      text_request(tamsel::TEXT_SOURCE_BOT, "Jane Doe scored 3.00 @ 58 / 11.25 and is in 1st place", 36),
      text_request(tamsel::TEXT_SOURCE_BOARD, "Leaderboard (W3):\n" + BOARD, 36),
      {"SetInputSettings",
       {{"inputName", tamsel::TEXT_SOURCE_BOARD_COLOR},
        {"inputSettings", {{"width", 150}, {"height", 90}}},
        {"overlay", true}}},
      text_request(tamsel::TEXT_SOURCE_ORDER, "RunningOrder (W3):\n1. Doe, Jane", 36)};

  std::vector<double> first_text, bare_request, score_texts, bare_batch;
  for (int block = 0; block < BLOCKS; ++block) {
    const auto append = [](std::vector<double>& all, const std::vector<double>& some) {
      all.insert(all.end(), some.begin(), some.end());
    };
    append(first_text, times_ms(pass_round));
    append(bare_request, times_ms([&] {
             return timed_ms([&] { bare.send(text_request(tamsel::TEXT_SOURCE_MID, skier_text, 48)); });
           }));
    append(score_texts, times_ms(score_round));
    append(bare_batch, times_ms([&] { return timed_ms([&] { bare.send_batch(score_requests); }); }));
  }
  report("obs_first_text", "relay line to the first OBS text", first_text, "bare SetInputSettings round trip",
         bare_request);
  report("obs_score_texts", "relay line to all four texts of a score", score_texts, "bare batch of four",
         bare_batch);
  const std::vector<std::size_t> batches = server.batch_sizes();
  results << "score batches: " << std::count(batches.begin(), batches.end(), 4u) << " of 4 updates\n";
  return 0;
}

// The sessions OBS sees opened while the writer idles through an hour's
// checks, and while it shows a replay of 300 skiers with losses injected.
int sessions_opened() {
  {
    tamsel::testing::FakeObsServer server(tamsel::testing::FakeObsOptions{.password = PASSWORD});
    CountedWriter counted(server, tamsel::ObsRetryDelays{.idle_check = 1ms});
    counted.round_ms(1, [&] { counted.writer.send_text_to_obs(tamsel::TEXT_SOURCE_EVENT, "E1", 36); });
    while (server.pings() < static_cast<std::size_t>(IDLE_CHECKS_PER_HOUR)) std::this_thread::sleep_for(10ms);
    results << "obs sessions in an hour of idle (" << server.pings() << " checks): " << server.sessions() << "\n";
  }
  tamsel::testing::FakeObsServer server(tamsel::testing::FakeObsOptions{.password = PASSWORD});
  CountedWriter counted(server, tamsel::ObsRetryDelays{50ms, 200ms});
  tamsel::ObsOverlay overlay(counted.writer);
  tamsel::testing::ComposerOnFakes fakes(overlay, "REPLAY");
  for (int index = 0; index < REPLAY_SKIERS; ++index) {
    if (index > 0 && index % (REPLAY_SKIERS / (REPLAY_LOSSES + 1)) == 0) {
      counted.writer.wait_until_idle(60s);
      server.drop_sessions();
    }
    fakes.clock.advance(30.0);
    fakes.composer.process_zel_message(action_message("pass_data", pass_payload(index)), "bench");
    fakes.composer.process_zel_message(action_message("scoring_score", score_payload(index)), "bench");
  }
  counted.writer.wait_until_idle(60s);
  results << "obs sessions in a " << REPLAY_SKIERS << "-skier replay with " << REPLAY_LOSSES
            << " losses injected: " << server.sessions() << "\n";
  return 0;
}

}  // namespace

int main() {
  const tamsel::testing::TempWorkDir work_dir;
  int failed = 0;
  {
    const tamsel::bench::QuietConsole quiet;
    tamsel::testing::FakeObsServer server(tamsel::testing::FakeObsOptions{.password = PASSWORD});
    failed = single_updates(server);
    if (failed == 0) failed = relay_to_obs(server);
    if (failed == 0) failed = sessions_opened();
  }
  std::cout << results.str();
  return failed;
}
