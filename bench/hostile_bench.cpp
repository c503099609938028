// hostile_bench: resident memory while the relay and the composer handle the
// hostile lines of the tests' table, against the resident memory before the
// first of them, measured in the same run. Prints each line's peak and
// "ratio deep_line_rss: <worst peak of the table / before>", then what one
// accepted line of about a megabyte costs against its size, and how the time
// of a score with a name of a million characters moves from the first scores
// to the last ("ratio long_name_...: <last / first>").
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "announcer/announcer_ports.h"
#include "announcer/composer.h"
#include "intake/legacy_tcp_relay.h"
#include "quiet_console.h"
#include "results/leaderboard.h"
#include "results/start_list.h"
#include "support/hostile_json.h"
#include "support/temp_work_dir.h"

namespace {

// The composer's outputs, counted and dropped.
class CountingOutputs final : public tamsel::OverlaySink,
                              public tamsel::SpeechSink,
                              public tamsel::LastEventLine,
                              public tamsel::WallClock,
                              public tamsel::LakeSetting {
 public:
  void send_text_to_obs(const std::string&, const std::string&, int) override { ++calls_; }
  void resize_leaderboard_background(const std::string&, int) override { ++calls_; }
  void speak_queued(const std::string&) override { ++calls_; }
  void set_last_event(const std::string&) override { ++calls_; }
  double now_seconds() const override { return now_ += 30.0; }
  std::string lake_target() const override { return "Pine Lake"; }

 private:
  long calls_ = 0;
  mutable double now_ = 1'000'000.0;
};

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::optional<long long> status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return std::nullopt;
}

// Starts a new peak: the high-water mark drops to what is resident now.
bool reset_peak() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  return static_cast<bool>(clear_refs.flush());
}

// A pass line of about one megabyte that the relay accepts and hands on.
std::string megabyte_line() {
  std::string payload = R"({"athleteName": "Doe, Jane", "athleteDivision": "W3", "notes": [)";
  for (int i = 0; i < 50'000; ++i) payload += (i > 0 ? ", " : "") + std::string(R"({"n": ")") + std::to_string(i) + "\"}";
  return "KolbreckANN-pass_data: " + payload + "]}";
}

}  // namespace

int main() {
  const tamsel::testing::TempWorkDir work_dir;
  std::optional<tamsel::bench::QuietConsole> quiet(std::in_place);
  std::ostream discarded(nullptr);

  CountingOutputs outputs;
  const tamsel::ProgramContext context{work_dir.path(), tamsel::application_logger(), std::cout};
  tamsel::Leaderboard l_board(context);
  tamsel::StartList s_list(context);
  tamsel::Composer composer(context, l_board, s_list, {outputs, outputs, outputs, outputs, outputs});
  tamsel::SocketIORelayServer relay("127.0.0.1", 0, tamsel::zel_tcp_handler(composer), discarded);

  std::vector<std::pair<std::string, std::string>> lines;
  for (const tamsel::testing::HostileJson& hostile : tamsel::testing::hostile_payloads()) {
    lines.emplace_back(hostile.name, "X-boatpath_data: " + hostile.json);
  }
  const std::string big_line = megabyte_line();

  // One ordinary line first, so that what every line needs is resident already.
  relay.process_legacy_message(R"(KolbreckANN-pass_data: {"athleteName": "Doe, Jane", "athleteDivision": "W3"})");
  const std::optional<long long> before = status_bytes("VmRSS");
  if (!before || !reset_peak()) {
    std::cerr << "hostile_bench needs /proc/self/status and /proc/self/clear_refs\n";
    return 1;
  }

  // The peak resident bytes while `line` is handled, and a line of report.
  std::string report;
  const auto measure = [&](const std::string& name, const std::string& line) {
    reset_peak();
    relay.process_legacy_message(line);
    const long long peak = status_bytes("VmHWM").value_or(0);
    report += name + " (" + std::to_string(line.size()) + " bytes): peak resident " + std::to_string(peak) +
              " bytes, resident after " + std::to_string(status_bytes("VmRSS").value_or(0)) + "\n";
    return peak;
  };
  long long worst = 0;
  for (const auto& [name, line] : lines) worst = std::max(worst, measure(name, line));
  const long long resident_before_big_line = status_bytes("VmRSS").value_or(0);
  const long long big_line_peak = measure("AcceptedMegabyteLine", big_line);

  // Scores with a name of a million characters in one division: what the
  // first few cost against the last few, in time and in memory kept. One
  // skier scoring again and again must cost the same each time; twenty skiers
  // cost what their board holds, and nothing more per score.
  constexpr int kLongNameScores = 20;
  const auto long_name_score = [](int skier, int score) {
    const std::string name = std::to_string(skier) + std::string(1'000'000, 'n');
    return "KolbreckANN-scoring_score: {\"athleteName\": \"" + name +
           "\", \"athleteDivision\": \"W3\", \"athleteEvent\": \"Jump\", \"round\": 1, \"score\": " +
           std::to_string(score) + "}";
  };
  relay.process_legacy_message(
      R"(KolbreckANN-pass_data: {"athleteName": "Doe, Jane", "athleteDivision": "W3", "athleteEvent": "Jump"})");
  std::string long_names_report;
  std::vector<double> ratios;
  for (const bool one_skier : {true, false}) {
    const long long resident_before_scores = status_bytes("VmRSS").value_or(0);
    std::vector<double> seconds;
    for (int score = 1; score <= kLongNameScores; ++score) {
      const std::string line = long_name_score(one_skier ? 0 : score, score);
      const auto start = std::chrono::steady_clock::now();
      relay.process_legacy_message(line);
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const long long resident_after_scores = status_bytes("VmRSS").value_or(0);
    const auto mean_of = [&](std::size_t from, std::size_t to) {
      double sum = 0;
      for (std::size_t at = from; at < to; ++at) sum += seconds[at];
      return sum / static_cast<double>(to - from);
    };
    const double first = mean_of(0, 5);
    const double last = mean_of(seconds.size() - 5, seconds.size());
    ratios.push_back(last / first);
    long_names_report += std::string(one_skier ? "one skier" : "twenty skiers") + " with a 1,000,000-character name, " +
                         std::to_string(kLongNameScores) + " scores: first " + std::to_string(first) + " s each, last " +
                         std::to_string(last) + " s each; resident " + std::to_string(resident_before_scores) +
                         " -> " + std::to_string(resident_after_scores) + " bytes\n";
  }

  quiet.reset();
  std::cout << long_names_report;
  std::cout << "ratio long_name_one_skier_last_to_first_score: " << ratios[0] << "\n";
  std::cout << "ratio long_name_twenty_skiers_last_to_first_score: " << ratios[1] << "\n";
  std::cout << report << "resident before: " << *before << " bytes\n";
  std::cout << "accepted line cost: " << big_line_peak - resident_before_big_line << " bytes for a line of "
            << big_line.size() << " bytes (ratio "
            << static_cast<double>(big_line_peak - resident_before_big_line) / static_cast<double>(big_line.size())
            << ")\n";
  std::cout << "ratio deep_line_rss: " << static_cast<double>(worst) / static_cast<double>(*before) << "\n";
  return 0;
}
