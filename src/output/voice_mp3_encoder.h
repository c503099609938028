#pragma once
#include <span>
#include <string>

namespace tamsel {

// Mono 16-bit samples as an MP3 stream (LAME, 64 kbit/s, with its Info tag,
// so that decoders drop the encoder's delay and padding again).
std::string encode_mp3(std::span<const short> samples, int sample_rate);

}  // namespace tamsel
