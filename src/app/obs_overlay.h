#pragma once
#include <string>

#include "announcer/announcer_ports.h"

namespace tamsel {

class ObsWriter;

// The OBS writer: the composer hands it updates and returns at once.
class ObsOverlay final : public OverlaySink {
 public:
  explicit ObsOverlay(ObsWriter& writer) : writer_(writer) {}
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) override;
  void resize_leaderboard_background(const std::string& color_source, int row_count) override;

 private:
  ObsWriter& writer_;
};

}  // namespace tamsel
