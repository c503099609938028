// One full OBS text update (connect, Hello, Identify, Identified,
// SetInputSettings, response, close) against the fake OBS server on loopback,
// beside the same update made by obs-websocket-js against the same fake.
// The two take turns in blocks, so a change in the machine's load hits both.
// Prints the median of each and `ratio obs: <ours over obs-websocket-js>`.
// Then the same update with a 1,000-skier board (29 KB) beside the small one,
// also taking turns: `ratio obs_large_board: <large over small>`, which
// shows whether a large frame waits for TCP's delayed sending.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/render.h"
#include "output/obs/obs_update.h"
#include "peers/fake_obs_server.h"
#include "quiet_console.h"

extern char** environ;

namespace {

constexpr int BLOCKS = 3;
constexpr int WARM_UP_ROUNDS = 20;
constexpr int ROUNDS = 100;
constexpr const char* PASSWORD = "lakesidex";
const std::string BOARD = "Open Women\n1 Jane Doe 3.00 @ 58 / 11.25";

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A board of 1,000 skiers, about 29 KB.
std::string large_board() {
  std::string board = "Open Women\n";
  for (int row = 1; row <= 1000; ++row) {
    board += std::to_string(row) + ". Skier Number " + std::to_string(1000 + row) + " - 45.5\n";
  }
  return board;
}

std::vector<double> our_times_ms(const tamsel::ObsConnection& connection, const std::string& board = BOARD) {
  const tamsel::bench::QuietConsole quiet;
  std::vector<double> times;
  for (int round = 0; round < WARM_UP_ROUNDS + ROUNDS; ++round) {
    const auto started = std::chrono::steady_clock::now();
    tamsel::send_text_to_obs(connection, tamsel::TEXT_SOURCE_BOARD, board, 36);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    if (round >= WARM_UP_ROUNDS) times.push_back(took.count());
  }
  return times;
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

}  // namespace

int main() {
  tamsel::testing::FakeObsServer server(tamsel::testing::FakeObsOptions{.password = PASSWORD});
  tamsel::ObsConnection connection;
  connection.host = "127.0.0.1";
  connection.port = server.port();
  connection.password = PASSWORD;

  setenv("OBS_BENCH_PASSWORD", PASSWORD, 1);
  const std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int block = 0; block < BLOCKS; ++block) {
    const std::vector<double> our_block = our_times_ms(connection);
    ours.insert(ours.end(), our_block.begin(), our_block.end());
    const tamsel::Json baseline = tamsel::Json::parse(run_node(url), nullptr, false);
    if (!baseline.is_object() || !baseline.contains("timesMs")) {
      std::cerr << "obs-websocket-js baseline failed: run npm ci in tests/peers\n";
      return 1;
    }
    for (const tamsel::Json& time : baseline["timesMs"]) theirs.push_back(time.get<double>());
  }
  // The fake answers only what it received, so every update of ours went through.
  if (server.requests().size() != static_cast<std::size_t>(2 * BLOCKS * (WARM_UP_ROUNDS + ROUNDS))) {
    std::cerr << "the fake OBS server did not receive every update\n";
    return 1;
  }
  const double our_median = median(ours);
  const double their_median = median(theirs);
  std::cout << "send_text_to_obs median ms: " << tamsel::render_double(our_median) << " over " << ours.size()
            << " rounds\n";
  std::cout << "obs-websocket-js median ms: " << tamsel::render_double(their_median) << " over " << theirs.size()
            << " rounds\n";
  std::cout << "ratio obs: " << tamsel::render_double(our_median / their_median) << "\n";

  const std::string large = large_board();
  std::vector<double> small_times;
  std::vector<double> large_times;
  for (int block = 0; block < BLOCKS; ++block) {
    const std::vector<double> small_block = our_times_ms(connection);
    small_times.insert(small_times.end(), small_block.begin(), small_block.end());
    const std::vector<double> large_block = our_times_ms(connection, large);
    large_times.insert(large_times.end(), large_block.begin(), large_block.end());
  }
  const tamsel::Json last_text = server.requests().back()["requestData"]["inputSettings"]["text"];
  if (!last_text.is_string() || last_text.get<std::string>() != large) {
    std::cerr << "the fake OBS server did not receive the large board whole\n";
    return 1;
  }
  const double small_median = median(small_times);
  const double large_median = median(large_times);
  std::cout << "small update median ms: " << tamsel::render_double(small_median) << "\n";
  std::cout << "large board update (" << large.size() << " bytes) median ms: " << tamsel::render_double(large_median)
            << "\n";
  std::cout << "ratio obs_large_board: " << tamsel::render_double(large_median / small_median) << "\n";
  return 0;
}
