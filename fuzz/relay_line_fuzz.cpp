// Any legacy line, through everything it reaches on the way in: the relay's
// checks, its action message, and the composer with in-memory outputs. The
// line must be handled (logged, dropped or announced) without a crash, a
// sanitizer finding or a failure escaping to the relay's receiver.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "announcer/announcer_ports.h"
#include "announcer/composer.h"
#include "core/application_logger.h"
#include "core/text.h"
#include "intake/legacy_relay_lines.h"
#include "results/leaderboard.h"
#include "results/start_list.h"

namespace {

class DiscardingOutputs final : public tamsel::OverlaySink,
                                public tamsel::SpeechSink,
                                public tamsel::LastEventLine,
                                public tamsel::WallClock,
                                public tamsel::LakeSetting {
 public:
  void send_text_to_obs(const std::string&, const std::string&, int) override {}
  void resize_leaderboard_background(const std::string&, int) override {}
  void speak_queued(const std::string&) override {}
  void set_last_event(const std::string&) override {}
  double now_seconds() const override { return now_ += 30.0; }
  std::string lake_target() const override { return "Pine Lake"; }

 private:
  mutable double now_ = 1'000'000.0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The logs are written into the working directory: keep them in a folder of
  // the run's own, and keep the application log's console copy quiet.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("relay_line_fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  std::cout.setstate(std::ios::badbit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What the receiver hands on: one line of UTF-8, trimmed, not empty.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view first_line = bytes.substr(0, bytes.find('\n'));
  if (!tamsel::legacy_line_decode_fault(first_line).empty()) return 0;
  const std::string line = tamsel::trim_white_space(first_line);
  if (line.empty()) return 0;

  DiscardingOutputs outputs;
  tamsel::Leaderboard l_board;
  tamsel::StartList s_list;
  tamsel::Composer composer(l_board, s_list, {outputs, outputs, outputs, outputs, outputs});
  const tamsel::LegacyLineVerdict verdict = tamsel::check_legacy_line(line);
  if (verdict.action_message) composer.on_zel_tcp_message(*verdict.action_message);
  // One input's log lines at a time: the file would otherwise fill the disk.
  std::error_code ignored;
  std::filesystem::remove(tamsel::APPLICATION_LOG_FILE, ignored);
  return 0;
}
