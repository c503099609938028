#pragma once
// The texts the composer, start-up and Re-init write into OBS, turned into
// the fields of the broadcast graphics, so that the graphics say what the
// text inputs say, word for word:
//   "MessageMid"   -> skier: "label" "Announced Skier", "text" the rest
//   "MessageTop"   -> score: "label" "Posted Score", "text" the rest
//   "MessageBoard" -> board: "heading" its first line, "rows" the others
//   "MessageOrder" -> order: the same
//   "MessageEvent" -> event: "eventId", and "lake" from the event settings
// Any thread; never waits for a page.
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/json.h"
#include "output/graphics/graphics_on_air.h"

namespace tamsel {

// The graphic and fields of one OBS text; none for an input no graphic shows
// (the event badge's fields come from GraphicsFeed, which adds the lake).
std::optional<std::pair<Graphic, Json>> graphic_of_obs_text(const std::string& input, const std::string& text);

class GraphicsFeed {
 public:
  explicit GraphicsFeed(GraphicsOnAir& on_air) : on_air_(on_air) {}
  void obs_text(const std::string& input, const std::string& text);
  // The lake that the event badge names beside the event ID.
  void lake(const std::string& lake);

 private:
  // Under mutex_.
  void feed_event();

  GraphicsOnAir& on_air_;
  std::mutex mutex_;
  std::string event_id_;
  std::string lake_;
};

}  // namespace tamsel
