#include "output/voice_mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tamsel {

namespace {

// Lower rates leave out the Info tag, and decoded sounds grow by the delay.
constexpr int BIT_RATE_KBPS = 64;

struct CloseLame {
  void operator()(lame_global_flags* lame) const { lame_close(lame); }
};

void check(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string("LAME cannot ") + what);
}

}  // namespace

std::string encode_mp3(std::span<const short> samples, int sample_rate) {
  if (samples.size() > static_cast<std::size_t>(INT_MAX / 2)) throw std::runtime_error("the sound is too long to encode");
  const std::unique_ptr<lame_global_flags, CloseLame> lame(lame_init());
  if (!lame) throw std::runtime_error("LAME cannot start");
  lame_set_in_samplerate(lame.get(), sample_rate);
  lame_set_num_channels(lame.get(), 1);
  lame_set_mode(lame.get(), MONO);
  lame_set_brate(lame.get(), BIT_RATE_KBPS);
  check(lame_init_params(lame.get()), "take the encoding settings");

  const int count = static_cast<int>(samples.size());
  // LAME's own worst case for the output size.
  std::vector<unsigned char> mp3(samples.size() + samples.size() / 4 + 7200);
  const int encoded = lame_encode_buffer(lame.get(), samples.data(), nullptr, count, mp3.data(),
                                         static_cast<int>(mp3.size()));
  check(encoded, "encode the sound");
  const int flushed = lame_encode_flush(lame.get(), mp3.data() + encoded, static_cast<int>(mp3.size()) - encoded);
  check(flushed, "finish the stream");
  mp3.resize(static_cast<std::size_t>(encoded + flushed));

  // The first frame was left empty for the Info tag, which is known only now.
  std::vector<unsigned char> tag(mp3.size());
  const std::size_t tag_size = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
  if (tag_size > 0 && tag_size <= mp3.size()) std::copy_n(tag.begin(), tag_size, mp3.begin());
  return std::string(mp3.begin(), mp3.end());
}

}  // namespace tamsel
