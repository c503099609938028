/*
 * Counts open connections against limits.connections, logging one line when refusing starts and
 * one when it ends. It also keeps the set of connected pages, used to wake them and for the
 * console report. Pages join and leave through add_page and remove_page, and
 * GraphicsConnectionSlot's destructor calls give_back_connection.
 */
#include "output/graphics/graphics_hub.h"

#include <algorithm>
#include <utility>

#include "output/graphics/graphics_page_session.h"

namespace tamsel {

GraphicsHub::GraphicsHub(GraphicsOnAir& on_air, GraphicsFolders folders, std::vector<std::string> accepted_hosts,
                         GraphicsLimits limits, std::function<void(const std::string&)> log)
    : on_air_(on_air),
      folders_(std::move(folders)),
      accepted_hosts_(std::move(accepted_hosts)),
      limits_(limits),
      log_(std::move(log)) {}

void GraphicsHub::log(const std::string& line) const {
  if (log_) log_(line);
}

bool GraphicsHub::take_connection() {
  // With the default of 32, the 33rd connection open at once is refused and logs one line. Later
  // refusals log nothing until a place is given back.
  if (connections_ >= limits_.connections) {
    // One line when the refusing starts, not one per connection.
    if (!refusing_) {
      log("Graphics server refuses connections: " + std::to_string(limits_.connections) + " are open already");
    }
    refusing_ = true;
    return false;
  }
  ++connections_;
  return true;
}

void GraphicsHub::give_back_connection() {
  --connections_;
  // Logs the line that ends the refusing begun in take_connection.
  if (refusing_ && connections_ < limits_.connections) {
    refusing_ = false;
    log("Graphics server takes connections again");
  }
}

void GraphicsHub::add_page(GraphicsPageSession& page) { pages_.insert(&page); }

void GraphicsHub::remove_page(GraphicsPageSession& page) { pages_.erase(&page); }

void GraphicsHub::wake_pages() {
  // A page may go while it is woken; wake a copy of the set.
  const std::set<GraphicsPageSession*> pages = pages_;
  for (GraphicsPageSession* page : pages) {
    // A page removed while an earlier one was woken is skipped.
    if (pages_.count(page)) page->wake();
  }
}

GraphicsPages GraphicsHub::pages(std::chrono::steady_clock::time_point now) const {
  GraphicsPages report;
  report.connected = pages_.size();
  for (const GraphicsPageSession* page : pages_) {
    if (const auto sent = page->oldest_unpainted()) {
      // Truncated to whole seconds, and the report keeps the largest wait over all pages: waits of
      // 1.7 s and 3.2 s give 3 s.
      const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - *sent);
      if (!report.oldest_unpainted || waited > *report.oldest_unpainted) report.oldest_unpainted = waited;
    }
  }
  return report;
}

}  // namespace tamsel
