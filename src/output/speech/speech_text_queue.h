#pragma once
// The first-in first-out queue of texts waiting to be spoken: any thread
// adds, one worker takes, nothing waits for it to empty. The operator can
// look at it, hold it, and take entries out.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clocks.h"

namespace tamsel {

struct QueuedText {
  std::uint64_t id = 0;  // unique in the run, counting from 1
  std::string text;
  std::chrono::system_clock::time_point queued_at;  // for the window
  std::chrono::steady_clock::time_point queued;     // for the age limit
};

class TextQueue {
 public:
  // `clocks` stamp each text as it goes in.
  explicit TextQueue(Clocks clocks = {});

  // Appends the text; returns its id.
  std::uint64_t push(std::string text);

  // The next entry, waiting while the queue is empty or held; nothing once closed.
  std::optional<QueuedText> pop();

  // Entries waiting at this moment, oldest first.
  std::vector<QueuedText> pending() const;
  // The same with each text cut for display (see cut_for_display).
  std::vector<QueuedText> pending_for_display() const;
  std::size_t size() const;

  // The entry taken out, or nothing when no entry has that id.
  std::optional<QueuedText> remove(std::uint64_t id);
  // The entries taken out.
  std::vector<QueuedText> clear();
  // Puts entries taken out back at the front, in their order, with their ids
  // and times (an undone clear).
  void put_back(std::vector<QueuedText> entries);

  // While held, pop() waits; entries still go in.
  void hold(bool held);
  bool held() const;

  // Wakes the taker and makes every later pop return nothing.
  void close();

 private:
  const Clocks clocks_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QueuedText> entries_;
  std::uint64_t last_id_ = 0;
  bool held_ = false;
  bool closed_ = false;
};

}  // namespace tamsel
