/*
 * A mutex-guarded deque with a condition variable: push appends and wakes one waiter, and pop
 * blocks until a text or close arrives.
 */
#include "output/speech_text_queue.h"

namespace tamsel {

void TextQueue::push(std::string text) {
  {
    const std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
  }
  filled_.notify_one();
}

std::optional<std::string> TextQueue::pop() {
  std::unique_lock lock(mutex_);
  filled_.wait(lock, [this] { return closed_ || !texts_.empty(); });
  // Closing wins over waiting texts, so anything still queued is never returned.
  if (closed_) return std::nullopt;
  std::string text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

std::size_t TextQueue::size() const {
  const std::lock_guard lock(mutex_);
  return texts_.size();
}

void TextQueue::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  filled_.notify_all();
}

}  // namespace tamsel
