#pragma once
// Mono 16-bit samples encoded to MP3 piece by piece as they come (LAME,
// 64 kbit/s, with its Info tag, so that decoders drop the encoder's delay and
// padding again).
#include <memory>
#include <span>
#include <string>

struct lame_global_struct;

namespace tamsel {

class Mp3Encoder {
 public:
  explicit Mp3Encoder(int sample_rate);
  ~Mp3Encoder();
  Mp3Encoder(const Mp3Encoder&) = delete;
  Mp3Encoder& operator=(const Mp3Encoder&) = delete;

  int sample_rate() const { return sample_rate_; }

  // The MP3 bytes that these samples complete (possibly none yet).
  std::string encode(std::span<const short> samples);

  // The last frames, once every sample has been encoded.
  std::string finish();

  // After finish(): the Info tag, which replaces the stream's first frame
  // (LAME leaves that frame empty for it).
  std::string info_tag();

 private:
  struct Close {
    void operator()(lame_global_struct* lame) const;
  };
  std::unique_ptr<lame_global_struct, Close> lame_;
  int sample_rate_;
};

}  // namespace tamsel
