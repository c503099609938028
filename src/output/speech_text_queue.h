#pragma once
// The first-in first-out queue of texts waiting to be spoken: any thread adds,
// one worker takes, nothing waits for it to empty.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace tamsel {

class TextQueue {
 public:
  void push(std::string text);

  // The next text, waiting while the queue is empty; nothing once closed.
  std::optional<std::string> pop();

  // Entries waiting at this moment.
  std::size_t size() const;

  // Wakes the taker and makes every later pop return nothing.
  void close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable filled_;
  std::deque<std::string> texts_;
  bool closed_ = false;
};

}  // namespace tamsel
