#pragma once
#include <string>

#include "announcer/announcer_ports.h"

namespace tamsel {

class GraphicsFeed;

// The composer's overlay: every text goes to OBS as before and, when the
// graphics server runs, to the broadcast graphics too, so both say the same.
// Neither waits for its peer.
class GraphicsOverlay final : public OverlaySink {
 public:
  // `graphics` may be null: the graphics server is off.
  GraphicsOverlay(OverlaySink& obs, GraphicsFeed* graphics) : obs_(obs), graphics_(graphics) {}
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) override;
  void resize_leaderboard_background(const std::string& color_source, int row_count) override;

 private:
  OverlaySink& obs_;
  GraphicsFeed* graphics_;
};

}  // namespace tamsel
