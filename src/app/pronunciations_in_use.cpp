/*
 * Holds the pronunciation list behind a shared pointer to const. A replacement swaps only that
 * pointer under the mutex, and a reader copies the pointer and applies the list outside the lock.
 */
#include "app/pronunciations_in_use.h"

namespace tamsel {

PronunciationsInUse::PronunciationsInUse(Pronunciations initial)
    : current_(std::make_shared<const Pronunciations>(std::move(initial))) {}

void PronunciationsInUse::use(Pronunciations pronunciations) {
  auto replacement = std::make_shared<const Pronunciations>(std::move(pronunciations));
  const std::lock_guard lock(mutex_);
  current_ = std::move(replacement);
}

std::string PronunciationsInUse::apply(const std::string& text) const {
  std::shared_ptr<const Pronunciations> in_use;
  {
    const std::lock_guard lock(mutex_);
    in_use = current_;
  }
  return in_use->apply(text);
}

}  // namespace tamsel
