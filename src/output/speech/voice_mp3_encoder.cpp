#include "output/speech/voice_mp3_encoder.h"

#include <lame/lame.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace tamsel {

namespace {

// Lower rates leave out the Info tag, and decoded sounds grow by the delay.
constexpr int BIT_RATE_KBPS = 64;
// LAME's own bound for what a flush may write.
constexpr std::size_t FLUSH_BYTES = 7200;

void check(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string("LAME cannot ") + what);
}

}  // namespace

void Mp3Encoder::Close::operator()(lame_global_struct* lame) const { lame_close(lame); }

Mp3Encoder::Mp3Encoder(int sample_rate) : lame_(lame_init()), sample_rate_(sample_rate) {
  if (!lame_) throw std::runtime_error("LAME cannot start");
  lame_set_in_samplerate(lame_.get(), sample_rate);
  lame_set_num_channels(lame_.get(), 1);
  lame_set_mode(lame_.get(), MONO);
  lame_set_brate(lame_.get(), BIT_RATE_KBPS);
  check(lame_init_params(lame_.get()), "take the encoding settings");
}

Mp3Encoder::~Mp3Encoder() = default;

std::string Mp3Encoder::encode(std::span<const short> samples) {
  if (samples.size() > static_cast<std::size_t>(INT_MAX / 2)) throw std::runtime_error("the sound is too long to encode");
  // LAME's own worst case for the output size.
  std::vector<unsigned char> mp3(samples.size() + samples.size() / 4 + FLUSH_BYTES);
  const int encoded = lame_encode_buffer(lame_.get(), samples.data(), nullptr, static_cast<int>(samples.size()),
                                         mp3.data(), static_cast<int>(mp3.size()));
  check(encoded, "encode the sound");
  return std::string(mp3.begin(), mp3.begin() + encoded);
}

std::string Mp3Encoder::finish() {
  std::vector<unsigned char> mp3(FLUSH_BYTES);
  const int flushed = lame_encode_flush(lame_.get(), mp3.data(), static_cast<int>(mp3.size()));
  check(flushed, "finish the stream");
  return std::string(mp3.begin(), mp3.begin() + flushed);
}

std::string Mp3Encoder::info_tag() {
  std::vector<unsigned char> tag(FLUSH_BYTES);
  const std::size_t size = lame_get_lametag_frame(lame_.get(), tag.data(), tag.size());
  return size <= tag.size() ? std::string(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(size)) : "";
}

}  // namespace tamsel
