// hostile_bench: resident memory while the relay and the composer handle the
// hostile lines of the tests' table, against the resident memory before the
// first of them, measured in the same run. Prints each line's peak and
// "ratio deep_line_rss: <worst peak of the table / before>", then what one
// accepted line of about a megabyte costs against its size.
#include <algorithm>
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
  tamsel::Leaderboard l_board;
  tamsel::StartList s_list;
  tamsel::Composer composer(l_board, s_list, {outputs, outputs, outputs, outputs, outputs});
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

  quiet.reset();
  std::cout << report << "resident before: " << *before << " bytes\n";
  std::cout << "accepted line cost: " << big_line_peak - resident_before_big_line << " bytes for a line of "
            << big_line.size() << " bytes (ratio "
            << static_cast<double>(big_line_peak - resident_before_big_line) / static_cast<double>(big_line.size())
            << ")\n";
  std::cout << "ratio deep_line_rss: " << static_cast<double>(worst) / static_cast<double>(*before) << "\n";
  return 0;
}
