#pragma once
// What the broadcast graphics show now: each graphic's fields as the feed
// made them last, the operator's mode for it (Auto follows the feed, Hold
// keeps what is on air, Hide takes it off) and the theme. Every change of
// what is on air gets the next number of this run, so a page can tell an
// update it has already painted from a newer one, and the run id tells one
// run of the announcer from the next. Any thread; every call holds the lock
// for a few copies only, so a feed never waits for a page.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tamsel {

enum class Graphic { skier, score, board, order, event };
inline constexpr std::size_t GRAPHIC_COUNT = 5;
inline constexpr std::array<Graphic, GRAPHIC_COUNT> ALL_GRAPHICS = {Graphic::skier, Graphic::score, Graphic::board,
                                                                    Graphic::order, Graphic::event};

// "skier", "score", "board", "order", "event": the graphic's name in the
// pages' addresses and in the messages to them.
const char* graphic_name(Graphic graphic);
std::optional<Graphic> graphic_named(std::string_view name);

enum class GraphicMode { automatic, hold, hide };

// The numbers of the last change of each graphic and of the theme that one
// page has been sent; zero for nothing yet.
using SentNumbers = std::array<std::uint64_t, GRAPHIC_COUNT + 1>;

class GraphicsOnAir {
 public:
  GraphicsOnAir(std::string run_id, std::string theme);

  // Told, outside the lock, after every change of what is on air.
  void on_change(std::function<void()> changed);

  // The feed's newest fields of `graphic`; shown at once in Auto, kept for
  // later in Hold, kept hidden in Hide.
  void feed(Graphic graphic, Json fields);
  void set_mode(Graphic graphic, GraphicMode mode);
  GraphicMode mode(Graphic graphic) const;
  // Every graphic to Hide at once.
  void clear_all();
  void set_theme(std::string theme);
  std::string theme() const;

  const std::string& run_id() const { return run_id_; }

  // Everything on air as one "state" message, and the numbers it covers.
  std::string state_message(SentNumbers& sent) const;
  // The oldest change not sent yet (`sent` says what was) as one "update" or
  // "theme" message, its number and `sent` moved past it; none when the page
  // is up to date. Changes of one graphic that came while the page was
  // behind are one message: the newest.
  std::optional<std::string> next_message(SentNumbers& sent, std::uint64_t& number) const;
  // The number of the newest change.
  std::uint64_t last_number() const;

 private:
  struct Slot {
    Json latest = Json::object();  // from the feed
    Json shown = Json::object();   // on air
    bool visible = false;
    GraphicMode mode = GraphicMode::automatic;
    std::uint64_t number = 0;  // of the last change on air
  };
  // Puts on air what the slot's mode says; true when that changed anything.
  bool show(Slot& slot);
  Json graphic_json(const Slot& slot) const;
  void changed();

  const std::string run_id_;
  mutable std::mutex mutex_;
  std::array<Slot, GRAPHIC_COUNT> slots_;
  std::string theme_;
  std::uint64_t theme_number_ = 0;
  std::uint64_t last_number_ = 0;
  std::function<void()> changed_;
};

// True when any text of `fields` (a text, or a list of texts) is not empty.
bool has_content(const Json& fields);

}  // namespace tamsel
