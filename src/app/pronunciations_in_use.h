#pragma once
// The pronunciations the voice uses now: replaced at start-up, by the
// console's Save and by Re-init on the window thread, read by every speaking
// thread for the text it hands to its voice.
#include <memory>
#include <mutex>
#include <string>

#include "output/speech/pronunciations.h"

namespace tamsel {

class PronunciationsInUse {
 public:
  explicit PronunciationsInUse(Pronunciations initial = {});

  void use(Pronunciations pronunciations);
  // The text for the voice. The lock is held only to copy a pointer, never
  // while a text is replaced.
  std::string apply(const std::string& text) const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Pronunciations> current_;
};

}  // namespace tamsel
