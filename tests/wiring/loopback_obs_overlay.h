#pragma once
// The composer's overlay port served by the real OBS client, pointed at a
// fake OBS on loopback.
#include <string>
#include <utility>

#include "announcer/announcer_ports.h"
#include "output/obs/obs_connection.h"
#include "output/obs/obs_update.h"

namespace tamsel::testing {

inline constexpr const char* FAKE_OBS_PASSWORD = "lakesidex";

class LoopbackObsOverlay final : public OverlaySink {
 public:
  explicit LoopbackObsOverlay(unsigned short port) {
    connection_.host = "127.0.0.1";
    connection_.port = port;
    connection_.password = FAKE_OBS_PASSWORD;
  }
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) override {
    ::tamsel::send_text_to_obs(connection_, text_source, message_text, font_size);
  }
  void resize_leaderboard_background(const std::string& color_source, int row_count) override {
    ::tamsel::resize_leaderboard_background(connection_, color_source, row_count);
  }

 private:
  ObsConnection connection_;
};

}  // namespace tamsel::testing
