#pragma once
// What the operator sees of the speech: the queue, and the texts spoken
// beside it, each with the voice speaking it and since when.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/speech/speech_text_queue.h"

namespace tamsel {

// A text being spoken now.
struct SpokenText {
  std::uint64_t id = 0;  // unique in the run among its kind (queued or one-off)
  std::string text;
  // Which voice speaks it; empty until one is chosen.
  std::string voice;
  // When its announcement began, by the wall clock.
  std::chrono::system_clock::time_point started;
};

// Each text as the operator's panels show it: a long one cut (see
// cut_for_display), so that reading the view every second costs no more with
// sentences holding huge names waiting.
struct SpeechQueueView {
  std::optional<QueuedText> playing;  // the queued text being spoken now
  // The voice speaking `playing` and since when.
  std::optional<SpokenText> playing_voice;
  std::vector<QueuedText> pending;    // oldest first
  bool paused = false;
  std::vector<SpokenText> one_offs;   // spoken beside the queue now, oldest first
};

}  // namespace tamsel
