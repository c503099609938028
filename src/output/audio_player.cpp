/*
 * Plays an MP3 by pulling PCM blocks from Mp3Decoder and writing them to an out123 output opened
 * for each play call. The output starts with the decoder's first format and is restarted whenever
 * the rate or channel count changes mid-stream. OutputHandle frees the handle on every exit,
 * including a throw.
 */
#include "output/audio_player.h"

#include <out123.h>

#include <memory>
#include <stdexcept>

#include "core/render.h"
#include "output/audio_mp3_decoder.h"

namespace tamsel {

namespace {

// Lets unique_ptr free the out123 handle through out123_del.
struct DeleteOutput {
  void operator()(out123_handle* output) const { out123_del(output); }
};
using OutputHandle = std::unique_ptr<out123_handle, DeleteOutput>;

std::runtime_error output_failure(const std::string& what, out123_handle* output) {
  return std::runtime_error(what + ": " + out123_strerror(output));
}

OutputHandle open_output(const AudioOutput& settings) {
  OutputHandle output(out123_new());
  if (!output) throw std::runtime_error("cannot start the audio output");
  // Failures come back to the caller, not onto standard error.
  out123_param_int(output.get(), OUT123_FLAGS, OUT123_QUIET);
  // An empty module falls back to this platform's list, never to out123's own default list.
  const std::string module = settings.module.empty() ? platform_audio_modules() : settings.module;
  // A null device asks out123 for the module's default device.
  const char* device = settings.device.empty() ? nullptr : settings.device.c_str();
  if (out123_open(output.get(), module.c_str(), device) != OUT123_OK)
    throw output_failure("cannot open the audio output " + quoted_form(module), output.get());
  return output;
}

void start_output(out123_handle* output, const PcmFormat& format) {
  if (out123_start(output, format.rate, format.channels, format.encoding) != OUT123_OK)
    throw output_failure("the audio output refuses " + text_form(Json(format.rate)) + " Hz", output);
}

}  // namespace

std::string platform_audio_modules() {
#ifdef _WIN32
  return "win32_wasapi,win32";
#elif defined(__APPLE__)
  return "coreaudio";
#else
  return "pulse,alsa";
#endif
}

Out123Player::Out123Player(AudioOutput output, std::function<void()> on_first_samples)
    : output_(std::move(output)), on_first_samples_(std::move(on_first_samples)) {}

void Out123Player::play(const std::filesystem::path& mp3_path) {
  Mp3Decoder decoder(mp3_path);
  const OutputHandle output = open_output(output_);
  PcmFormat started = decoder.format();
  start_output(output.get(), started);
  bool first = true;
  while (const auto block = decoder.next()) {
    const PcmFormat& format = decoder.format();
    // Only a change of rate or channels restarts the output. Draining first lets the samples
    // already written at the old format play out before the stop.
    if (format.rate != started.rate || format.channels != started.channels) {
      out123_drain(output.get());
      out123_stop(output.get());
      started = format;
      start_output(output.get(), started);
    }
    // An empty block neither fires the callback nor counts as audio.
    if (block->empty()) continue;
    // first stays true until the first non-empty block, so the callback runs at most once per
    // play.
    if (first && on_first_samples_) on_first_samples_();
    first = false;
    // out123 takes a mutable buffer but only reads it.
    auto* samples = const_cast<unsigned char*>(block->data());
    // A short write, where the output took less than the whole block, is treated as a failure
    // rather than retried.
    if (out123_play(output.get(), samples, block->size()) < block->size())
      throw output_failure("the audio output stopped", output.get());
  }
  // A file that decoded to no samples at all is an error, not silence.
  if (first) throw std::runtime_error("no MP3 audio in " + mp3_path.string());
  // Returns once the sound has reached the device.
  out123_drain(output.get());
}

}  // namespace tamsel
