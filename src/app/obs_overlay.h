#pragma once
#include <string>
#include <vector>

#include "announcer/announcer_ports.h"
#include "output/obs/obs_update.h"

namespace tamsel {

class ObsWriter;

// The OBS writer: the composer hands it updates and returns at once; the
// updates of one message go to the writer together, as one message.
class ObsOverlay final : public OverlaySink {
 public:
  explicit ObsOverlay(ObsWriter& writer) : writer_(writer) {}
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) override;
  void resize_leaderboard_background(const std::string& color_source, int row_count) override;
  void begin_message() override;
  void end_message() override;

 private:
  void hand(ObsUpdate update);

  ObsWriter& writer_;
  // Under the composer's lock: the updates of the message in progress.
  bool in_message_ = false;
  std::vector<ObsUpdate> message_;
};

}  // namespace tamsel
