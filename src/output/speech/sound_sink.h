#pragma once
// Where a voice hands its sound as it is made.
#include <span>
#include <string_view>

namespace tamsel {

// MP3 bytes in order (the online voices) or mono 16-bit samples (the local
// voice). A sink may throw to stop the voice; the voice lets that exception
// pass.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void mp3(std::string_view bytes) = 0;
  virtual void samples(std::span<const short> samples, int sample_rate) = 0;
};

}  // namespace tamsel
