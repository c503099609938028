/*
 * Keeps a deque of stamped texts behind one mutex, with a condition variable that push, put_back,
 * hold and close all notify so that pop() rechecks its predicate.
 */
#include "output/speech/speech_text_queue.h"

#include <algorithm>
#include <utility>

#include "core/text.h"

namespace tamsel {

TextQueue::TextQueue(Clocks clocks) : clocks_(std::move(clocks)) {}

std::uint64_t TextQueue::push(std::string text) {
  std::uint64_t id = 0;
  {
    const std::lock_guard lock(mutex_);
    // Pre-increment makes the first id 1; ids are never reused, even after remove or clear.
    id = ++last_id_;
    entries_.push_back({id, std::move(text), clocks_.wall_now(), clocks_.steady_now()});
  }
  changed_.notify_all();
  return id;
}

std::optional<QueuedText> TextQueue::pop() {
  std::unique_lock lock(mutex_);
  // Wakes only when closed, or when released with something waiting; the predicate also absorbs
  // spurious wakeups.
  changed_.wait(lock, [this] { return closed_ || (!held_ && !entries_.empty()); });
  // Closing takes precedence over waiting entries: texts still queued are never returned.
  if (closed_) return std::nullopt;
  QueuedText entry = std::move(entries_.front());
  entries_.pop_front();
  return entry;
}

std::vector<QueuedText> TextQueue::pending() const {
  const std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

std::vector<QueuedText> TextQueue::pending_for_display() const {
  const std::lock_guard lock(mutex_);
  std::vector<QueuedText> shown;
  shown.reserve(entries_.size());
  // Each copy keeps its id and both times; only the text is cut.
  for (const QueuedText& entry : entries_) shown.push_back({entry.id, cut_for_display(entry.text), entry.queued_at, entry.queued});
  return shown;
}

std::size_t TextQueue::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<QueuedText> TextQueue::remove(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  const auto found = std::find_if(entries_.begin(), entries_.end(), [id](const QueuedText& entry) { return entry.id == id; });
  if (found == entries_.end()) return std::nullopt;
  QueuedText entry = std::move(*found);
  entries_.erase(found);
  return entry;
}

std::vector<QueuedText> TextQueue::clear() {
  const std::lock_guard lock(mutex_);
  std::vector<QueuedText> removed(std::make_move_iterator(entries_.begin()), std::make_move_iterator(entries_.end()));
  entries_.clear();
  return removed;
}

void TextQueue::put_back(std::vector<QueuedText> entries) {
  {
    const std::lock_guard lock(mutex_);
    // Inserted as one range at the front, so put-back entries a, b before a queue holding c give
    // a, b, c.
    entries_.insert(entries_.begin(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  }
  changed_.notify_all();
}

void TextQueue::hold(bool held) {
  {
    const std::lock_guard lock(mutex_);
    held_ = held;
  }
  // Notified for either value: releasing must wake a pop() waiting on held_.
  changed_.notify_all();
}

bool TextQueue::held() const {
  const std::lock_guard lock(mutex_);
  return held_;
}

void TextQueue::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace tamsel
