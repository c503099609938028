// composer_bench: scores per second through process_zel_message, first with
// in-memory sinks, then with the real OBS client against the fake OBS on
// loopback (four round trips per score). Each is set against a baseline taken
// in the same run, the two measurements taking turns in blocks:
//   ratio composer_in_memory: the composer's time over the leaderboard's own
//     add_score_string (the cache-file rewrite every score costs);
//   ratio composer_obs: the composer with OBS over the four bare OBS calls
//     that each score makes;
//   ratio composer_hung_obs: the composer handing its updates to the OBS
//     writer while a second fake OBS takes connections and never answers,
//     over the composer with in-memory sinks (must stay below 3).
#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "announcer/composer.h"
#include "announcer/composer_fakes.h"
#include "core/render.h"
#include "output/obs/obs_update.h"
#include "output/obs/obs_writer.h"
#include "peers/fake_obs_server.h"
#include "quiet_console.h"
#include "results/leaderboard.h"
#include "support/temp_work_dir.h"

namespace {

using tamsel::Json;
using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 5;
constexpr int kInMemoryScoresPerBlock = 400;
constexpr int kObsScoresPerBlock = 40;
constexpr int kSkiers = 12;
constexpr const char* kPassword = "lakesidex";
const std::string kScore = "3.00 @ 58 / 11.25";

std::string skier(int index) { return "Skier" + std::to_string(index % kSkiers) + ", Jane"; }

Json score_message(int index) {
  return {{"target", "KolbreckANN"},
          {"zel_message", "scoring_score"},
          {"zel_payload",
           {{"athleteName", skier(index)}, {"passNumber", 2}, {"score", kScore}, {"athleteEvent", "Slalom"},
            {"round", 1}}}};
}

// Seconds per call of `step`, over `count` calls.
double seconds_each(int count, const std::function<void(int)>& step) {
  const auto started = Clock::now();
  for (int i = 0; i < count; ++i) step(i);
  const std::chrono::duration<double> took = Clock::now() - started;
  return took.count() / count;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class LoopbackObs final : public tamsel::OverlaySink {
 public:
  explicit LoopbackObs(const tamsel::ObsConnection& connection) : connection_(connection) {}
  void send_text_to_obs(const std::string& source, const std::string& text, int font_size) override {
    tamsel::send_text_to_obs(connection_, source, text, font_size);
  }
  void resize_leaderboard_background(const std::string& source, int row_count) override {
    tamsel::resize_leaderboard_background(connection_, source, row_count);
  }

 private:
  const tamsel::ObsConnection& connection_;
};

// The composer's overlay port on the OBS writer.
class WriterOverlay final : public tamsel::OverlaySink {
 public:
  explicit WriterOverlay(tamsel::ObsWriter& writer) : writer_(writer) {}
  void send_text_to_obs(const std::string& source, const std::string& text, int font_size) override {
    writer_.send_text_to_obs(source, text, font_size);
  }
  void resize_leaderboard_background(const std::string& source, int row_count) override {
    writer_.resize_leaderboard_background(source, row_count);
  }

 private:
  tamsel::ObsWriter& writer_;
};

// A composer on fresh stores, its clock moved on past the repeat window before every message.
struct Bench {
  explicit Bench(tamsel::OverlaySink& overlay) : fakes(overlay, "BENCH") {
    fakes.composer.process_zel_message(
        Json{{"target", "KolbreckANN"}, {"zel_message", "pass_data"}, {"zel_payload", {{"athleteDivision", "W3"}}}},
        "bench");
  }
  void score(int index) {
    fakes.clock.advance(30.0);
    fakes.composer.process_zel_message(score_message(index), "bench");
  }

  tamsel::testing::ComposerOnFakes fakes;
};

void report(const std::string& name, double composer_seconds, double baseline_seconds) {
  std::cout << name << " scores per second: " << tamsel::render_double(1.0 / composer_seconds) << "\n";
  std::cout << "ratio " << name << ": " << tamsel::render_double(composer_seconds / baseline_seconds) << "\n";
}

}  // namespace

int main() {
  tamsel::testing::TempWorkDir work_dir;
  tamsel::testing::FakeObsServer server(tamsel::testing::FakeObsOptions{.password = kPassword});
  tamsel::ObsConnection connection;
  connection.host = "127.0.0.1";
  connection.port = server.port();
  connection.password = kPassword;

  tamsel::testing::FakeObsServer hung_server(
      tamsel::testing::FakeObsOptions{.password = "", .hang = tamsel::testing::ObsHang::before_upgrade});
  tamsel::ObsConnection hung_connection;
  hung_connection.host = "127.0.0.1";
  hung_connection.port = hung_server.port();
  hung_connection.connect_timeout = hung_connection.handshake_timeout = std::chrono::milliseconds(1000);

  std::vector<double> in_memory, board_alone, with_obs, obs_alone, with_hung_obs;
  {
    const tamsel::bench::QuietConsole quiet;
    tamsel::testing::RecordingOverlay recording;
    Bench memory_bench(recording);
    LoopbackObs obs(connection);
    Bench obs_bench(obs);
    tamsel::ObsWriter hung_writer(hung_connection);
    hung_writer.start();
    WriterOverlay hung_overlay(hung_writer);
    Bench hung_bench(hung_overlay);
    tamsel::Leaderboard bare_board("BARE");
    const std::string board = "Leaderboard (W3):\n1. Skier0, Jane - 105.0";
    for (int block = 0; block < kBlocks; ++block) {
      in_memory.push_back(seconds_each(kInMemoryScoresPerBlock, [&](int i) { memory_bench.score(i); }));
      with_hung_obs.push_back(seconds_each(kInMemoryScoresPerBlock, [&](int i) { hung_bench.score(i); }));
      board_alone.push_back(seconds_each(kInMemoryScoresPerBlock, [&](int i) {
        bare_board.add_score_string(skier(i), "W3", 1, kScore, "Slalom");
      }));
      with_obs.push_back(seconds_each(kObsScoresPerBlock, [&](int i) { obs_bench.score(i); }));
      obs_alone.push_back(seconds_each(kObsScoresPerBlock, [&](int) {
        tamsel::send_text_to_obs(connection, tamsel::TEXT_SOURCE_BOT, board, 36);
        tamsel::send_text_to_obs(connection, tamsel::TEXT_SOURCE_BOARD, board, 36);
        tamsel::resize_leaderboard_background(connection, tamsel::TEXT_SOURCE_BOARD_COLOR, kSkiers);
        tamsel::send_text_to_obs(connection, tamsel::TEXT_SOURCE_ORDER, board, 36);
      }));
    }
    if (memory_bench.fakes.speech.spoken().size() != 1 + std::size_t{kBlocks * kInMemoryScoresPerBlock} ||
        obs_bench.fakes.speech.spoken().size() != 1 + std::size_t{kBlocks * kObsScoresPerBlock} ||
        hung_bench.fakes.speech.spoken().size() != 1 + std::size_t{kBlocks * kInMemoryScoresPerBlock}) {
      std::cerr << "a score was not spoken\n";
      return 1;
    }
  }
  // Every score of the composer with OBS made its four requests.
  if (server.requests().size() != std::size_t{8 * kBlocks * kObsScoresPerBlock}) {
    std::cerr << "the fake OBS server did not receive every request\n";
    return 1;
  }
  report("composer_in_memory", median(in_memory), median(board_alone));
  report("composer_obs", median(with_obs), median(obs_alone));
  report("composer_hung_obs", median(with_hung_obs), median(in_memory));
  return 0;
}
