// relay_bench: legacy lines per second through process_legacy_message with the
// real relay logger writing into a temporary directory, against just the file
// appends that each accepted line makes (its five log lines), measured in the
// same run. Prints "ratio relay_lines: <value>", the relay's time over the
// appends' time.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/log_file.h"
#include "core/relay_logger.h"
#include "intake/legacy_tcp_relay.h"
#include "support/temp_work_dir.h"

namespace {

constexpr int kLinesPerRound = 2000;
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;

const std::string kLine =
    R"(KolbreckANN-pass_data: {"athleteName": "Doe, Jane", "passNumber": 2, "speed": 55, "rope": "13.00", )"
    R"("athleteEvent": "Slalom", "round": 1, "athleteDivision": "W3", "athleteRegion": "TX", )"
    R"("athleteGender": "F", "athleteId": "123456789", "target": "lake"})";

// The console copy is not what is measured.
class DiscardingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The lines that the relay wrote for one accepted line, read back from its log.
std::vector<std::string> lines_of_one_accepted_line(tamsel::SocketIORelayServer& relay) {
  std::filesystem::remove(tamsel::RELAY_LOG_FILE);
  relay.process_legacy_message(kLine);
  std::vector<std::string> lines;
  std::ifstream log(tamsel::RELAY_LOG_FILE);
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const tamsel::testing::TempWorkDir work_dir;
  DiscardingBuffer discard;
  std::ostream quiet(&discard);
  tamsel::SocketIORelayServer relay("127.0.0.1", 0, [](const tamsel::Json&) {}, quiet);
  const std::vector<std::string> appends = lines_of_one_accepted_line(relay);

  std::vector<double> relay_seconds;
  std::vector<double> append_seconds;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < kLinesPerRound; ++i) relay.process_legacy_message(kLine);
    relay_seconds.push_back(seconds_since(start));

    start = Clock::now();
    std::string error;
    for (int i = 0; i < kLinesPerRound; ++i) {
      for (const std::string& line : appends) tamsel::append_log_line("baseline.txt", line, error);
    }
    append_seconds.push_back(seconds_since(start));
  }

  const double relay_time = median(relay_seconds);
  const double append_time = median(append_seconds);
  std::cout << "relay lines per second: " << static_cast<long>(kLinesPerRound / relay_time) << "\n";
  std::cout << "file appends of a line (" << appends.size()
            << " appends) per second: " << static_cast<long>(kLinesPerRound / append_time) << "\n";
  std::cout << "ratio relay_lines: " << relay_time / append_time << "\n";
  return 0;
}
