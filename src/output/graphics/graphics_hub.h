#pragma once
// What the graphics server's connections share, on the server's thread
// alone: the on-air state, the folders, the accepted Host names, the limits,
// the count of open connections and the pages connected now.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "output/graphics/graphics_files.h"
#include "output/graphics/graphics_on_air.h"

namespace tamsel {

struct GraphicsLimits {
  // Open connections at once, pages and file requests together.
  std::size_t connections = 32;
  // The largest message a page may send (its acknowledgements are a few bytes).
  std::size_t frame_bytes = 4096;
  // Messages a page may send in one second before it is cut off.
  int messages_per_second = 100;
  // A request's header, and a page's handshake, must arrive within this.
  std::chrono::seconds request_time{10};
  // A page that answers no ping for this long is lost.
  std::chrono::seconds page_silence{20};
  // How often the pages' report is looked at.
  std::chrono::milliseconds report_every{500};
};

// The pages as the console shows them: how many are connected, and how long
// the oldest update sent to one of them has waited for it to be painted.
struct GraphicsPages {
  std::size_t connected = 0;
  std::optional<std::chrono::seconds> oldest_unpainted;
  bool operator==(const GraphicsPages&) const = default;
};

class GraphicsPageSession;

class GraphicsHub {
 public:
  GraphicsHub(GraphicsOnAir& on_air, GraphicsFolders folders, std::vector<std::string> accepted_hosts,
              GraphicsLimits limits, std::function<void(const std::string&)> log);

  GraphicsOnAir& on_air() { return on_air_; }
  const GraphicsFolders& folders() const { return folders_; }
  const std::vector<std::string>& accepted_hosts() const { return accepted_hosts_; }
  const GraphicsLimits& limits() const { return limits_; }
  void log(const std::string& line) const;

  // A connection takes a place, or is refused when all are taken.
  bool take_connection();
  void give_back_connection();

  void add_page(GraphicsPageSession& page);
  void remove_page(GraphicsPageSession& page);
  // Every page sends what changed since it was sent last.
  void wake_pages();
  GraphicsPages pages(std::chrono::steady_clock::time_point now) const;

 private:
  GraphicsOnAir& on_air_;
  const GraphicsFolders folders_;
  const std::vector<std::string> accepted_hosts_;
  const GraphicsLimits limits_;
  const std::function<void(const std::string&)> log_;
  std::size_t connections_ = 0;
  bool refusing_ = false;
  std::set<GraphicsPageSession*> pages_;
};

// A connection's place, given back when the last owner of the connection goes.
class GraphicsConnectionSlot {
 public:
  explicit GraphicsConnectionSlot(GraphicsHub& hub) : hub_(&hub) {}
  GraphicsConnectionSlot(GraphicsConnectionSlot&& other) noexcept : hub_(other.hub_) { other.hub_ = nullptr; }
  GraphicsConnectionSlot& operator=(GraphicsConnectionSlot&&) = delete;
  ~GraphicsConnectionSlot() {
    if (hub_) hub_->give_back_connection();
  }

 private:
  GraphicsHub* hub_;
};

}  // namespace tamsel
