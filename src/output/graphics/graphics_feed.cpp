#include "output/graphics/graphics_feed.h"

#include <string_view>

#include "core/obs_input_names.h"

namespace tamsel {

namespace {

// "Posted Score: Jane Doe ..." -> "Posted Score", "Jane Doe ..."; a text
// without the label is all text.
Json label_and_text(const std::string& text) {
  const auto colon = text.find(": ");
  if (colon == std::string::npos) return Json{{"label", ""}, {"text", text}};
  return Json{{"label", text.substr(0, colon)}, {"text", text.substr(colon + 2)}};
}

// The heading line and the rows below it; the running order's rows end in
// CR LF, the board's in LF. Blank rows are left out.
Json heading_and_rows(const std::string& text) {
  Json rows = Json::array();
  std::string heading;
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      heading = std::string(line);
      first = false;
    } else if (!line.empty()) {
      rows.push_back(std::string(line));
    }
    start = end + 1;
  }
  return Json{{"heading", heading}, {"rows", std::move(rows)}};
}

}  // namespace

std::optional<std::pair<Graphic, Json>> graphic_of_obs_text(const std::string& input, const std::string& text) {
  if (input == TEXT_SOURCE_MID) return std::pair{Graphic::skier, label_and_text(text)};
  if (input == TEXT_SOURCE_BOT) return std::pair{Graphic::score, label_and_text(text)};
  // A blanked board or order is off the air, not an empty box with a heading.
  if (input == TEXT_SOURCE_BOARD)
    return std::pair{Graphic::board, text.empty() ? Json::object() : heading_and_rows(text)};
  if (input == TEXT_SOURCE_ORDER)
    return std::pair{Graphic::order, text.empty() ? Json::object() : heading_and_rows(text)};
  return std::nullopt;
}

void GraphicsFeed::obs_text(const std::string& input, const std::string& text) {
  if (input == TEXT_SOURCE_EVENT) {
    std::lock_guard lock(mutex_);
    event_id_ = text;
    feed_event();
    return;
  }
  if (auto graphic = graphic_of_obs_text(input, text)) on_air_.feed(graphic->first, std::move(graphic->second));
}

void GraphicsFeed::lake(const std::string& lake) {
  std::lock_guard lock(mutex_);
  lake_ = lake;
  feed_event();
}

// Under the lock, so that of two changes made at once the later is on air.
void GraphicsFeed::feed_event() {
  // Without an event ID the badge is off the air, whatever the lake.
  on_air_.feed(Graphic::event, event_id_.empty() ? Json::object() : Json{{"eventId", event_id_}, {"lake", lake_}});
}

}  // namespace tamsel
