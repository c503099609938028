#pragma once
// A voice: speaks one text with a named voice, handing its sound over while
// it is being made, so playback can start before the whole text is done.
#include <string>

#include "output/speech/sound_sink.h"

namespace tamsel {

inline constexpr const char* DEFAULT_VOICE = "en-US-AriaNeural";

class VoiceEngine {
 public:
  virtual ~VoiceEngine() = default;

  // Hands the sound of `text` spoken with `voice` to `sound` as it is made
  // and returns once all of it has been handed over. Throws std::exception
  // with a description that is safe to show (never a key) when it cannot;
  // what was handed over before the failure stays handed over.
  virtual void speak_into(const std::string& text, const std::string& voice, SoundSink& sound) = 0;
};

}  // namespace tamsel
