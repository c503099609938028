/*
 * Keeps the on-air state of each graphic and of the theme, and turns it into JSON messages for
 * pages. feed, set_mode and clear_all change a slot under the mutex, and show then works out from
 * the slot's mode what goes on air. Only a real change takes the next number from last_number_ and
 * fires the change callback, which runs after the lock is released. A page's SentNumbers holds the
 * last number it was sent for each graphic, plus one extra entry for the theme. state_message
 * fills every entry at once, while next_message moves one entry at a time, picking the lowest
 * unsent number.
 */
#include "output/graphics/graphics_on_air.h"

#include <utility>

namespace tamsel {

namespace {

// The order must match the Graphic enum, because a graphic's value indexes this array.
constexpr std::array<const char*, GRAPHIC_COUNT> kNames = {"skier", "score", "board", "order", "event"};
// The theme's entry in SentNumbers, one past the last graphic.
constexpr std::size_t kThemeSlot = GRAPHIC_COUNT;

std::size_t index_of(Graphic graphic) { return static_cast<std::size_t>(graphic); }

// Prints on one line with no indentation and keeps non-ASCII characters as they are; invalid UTF-8
// in a string is replaced instead of making dump throw.
std::string compact(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

const char* graphic_name(Graphic graphic) { return kNames[index_of(graphic)]; }

// A linear search over the names, so any name not listed here gives none.
std::optional<Graphic> graphic_named(std::string_view name) {
  for (Graphic graphic : ALL_GRAPHICS) {
    if (name == graphic_name(graphic)) return graphic;
  }
  return std::nullopt;
}

// Recurses into arrays, so a list of texts counts, but numbers, booleans and nested objects never
// do; {"name": "", "lines": ["", "A"]} is true because of "A".
bool has_content(const Json& fields) {
  for (const auto& [key, value] : fields.items()) {
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) return true;
    if (value.is_array() && has_content(value)) return true;
  }
  return false;
}

GraphicsOnAir::GraphicsOnAir(std::string run_id, std::string theme)
    : run_id_(std::move(run_id)), theme_(std::move(theme)) {}

void GraphicsOnAir::on_change(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
}

bool GraphicsOnAir::show(Slot& slot) {
  // Starts from what is already on air, so Hold keeps the same fields, and Hide keeps them too but
  // turns visibility off.
  Json shown = slot.shown;
  bool visible = false;
  switch (slot.mode) {
    case GraphicMode::automatic:
      shown = slot.latest;
      // Auto shows the feed's newest fields, and takes the graphic off air when they hold no
      // non-empty text.
      visible = has_content(shown);
      break;
    case GraphicMode::hold:
      visible = slot.visible;
      break;
    case GraphicMode::hide:
      break;
  }
  // When neither the fields nor the visibility changed, no number is taken, so an identical feed
  // sends nothing to the pages.
  if (shown == slot.shown && visible == slot.visible) return false;
  slot.shown = std::move(shown);
  slot.visible = visible;
  // Graphics and the theme share one counter, so every change has a distinct, larger number;
  // next_message relies on this to pick the oldest change.
  slot.number = ++last_number_;
  return true;
}

void GraphicsOnAir::feed(Graphic graphic, Json fields) {
  bool on_air = false;
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index_of(graphic)];
    slot.latest = std::move(fields);
    on_air = show(slot);
  }
  // The callback runs outside the lock, so it may call back into this object without deadlocking.
  if (on_air) changed();
}

void GraphicsOnAir::set_mode(Graphic graphic, GraphicMode mode) {
  bool on_air = false;
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index_of(graphic)];
    slot.mode = mode;
    on_air = show(slot);
  }
  if (on_air) changed();
}

GraphicMode GraphicsOnAir::mode(Graphic graphic) const {
  std::lock_guard lock(mutex_);
  return slots_[index_of(graphic)].mode;
}

void GraphicsOnAir::clear_all() {
  bool on_air = false;
  {
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_) {
      slot.mode = GraphicMode::hide;
      // show runs before the ||, so every slot is updated even after an earlier one has already
      // reported a change.
      on_air = show(slot) || on_air;
    }
  }
  if (on_air) changed();
}

void GraphicsOnAir::set_theme(std::string theme) {
  {
    std::lock_guard lock(mutex_);
    // Setting the same theme again takes no number and fires no callback.
    if (theme == theme_) return;
    theme_ = std::move(theme);
    theme_number_ = ++last_number_;
  }
  changed();
}

std::string GraphicsOnAir::theme() const {
  std::lock_guard lock(mutex_);
  return theme_;
}

Json GraphicsOnAir::graphic_json(const Slot& slot) const {
  return Json{{"visible", slot.visible}, {"fields", slot.shown}};
}

std::string GraphicsOnAir::state_message(SentNumbers& sent) const {
  std::lock_guard lock(mutex_);
  Json graphics = Json::object();
  for (Graphic graphic : ALL_GRAPHICS) {
    const Slot& slot = slots_[index_of(graphic)];
    graphics[graphic_name(graphic)] = graphic_json(slot);
    sent[index_of(graphic)] = slot.number;
  }
  sent[kThemeSlot] = theme_number_;
  // seq is the newest number overall, while sent gets each slot's own number, so nothing in this
  // state is sent again as an update.
  return compact(Json{{"type", "state"},
                      {"run", run_id_},
                      {"seq", last_number_},
                      {"theme", theme_},
                      {"graphics", std::move(graphics)}});
}

std::optional<std::string> GraphicsOnAir::next_message(SentNumbers& sent, std::uint64_t& number) const {
  std::lock_guard lock(mutex_);
  std::optional<std::size_t> oldest;
  std::uint64_t oldest_number = 0;
  const auto consider = [&](std::size_t index, std::uint64_t changed_at) {
    // A slot qualifies only if it changed after what was last sent, and the smallest such number
    // wins. Example: slot 0 has number 5 with 3 sent, slot 1 has 2 with 0 sent, and the theme has
    // 4 with 0 sent; all three qualify, and slot 1 goes first.
    if (changed_at > sent[index] && (!oldest || changed_at < oldest_number)) {
      oldest = index;
      oldest_number = changed_at;
    }
  };
  for (std::size_t index = 0; index < GRAPHIC_COUNT; ++index) consider(index, slots_[index].number);
  consider(kThemeSlot, theme_number_);
  if (!oldest) return std::nullopt;
  // Only the chosen entry moves, so a graphic changed several times while the page was behind goes
  // out once, with its newest fields and number.
  sent[*oldest] = oldest_number;
  number = oldest_number;
  Json message{{"type", *oldest == kThemeSlot ? "theme" : "update"}, {"run", run_id_}, {"seq", oldest_number}};
  if (*oldest == kThemeSlot) {
    message["theme"] = theme_;
  } else {
    message["graphic"] = kNames[*oldest];
    // Adds "visible" and "fields" at the top level of the update.
    message.update(graphic_json(slots_[*oldest]));
  }
  return compact(message);
}

std::uint64_t GraphicsOnAir::last_number() const {
  std::lock_guard lock(mutex_);
  return last_number_;
}

void GraphicsOnAir::changed() {
  std::function<void()> tell;
  {
    std::lock_guard lock(mutex_);
    // The callback is copied under the lock and called outside it, so on_change can replace it
    // concurrently.
    tell = changed_;
  }
  if (tell) tell();
}

}  // namespace tamsel
