/*
 * Plays a SoundStream through libout123. play_pieces pulls pieces from the stream, hands raw
 * sample pieces straight to a local Output, and feeds MP3 pieces into an Mp3Decoder whose blocks
 * are then played. Output opens the device only with the first non-empty block and starts it again
 * whenever the sample format changes. At the end it drains the device, or drops what it holds when
 * the stream was stopped. A restart piece discards the decoder, so the next MP3 bytes begin a
 * fresh stream.
 */
#include "output/speech/audio_player.h"

#include <mpg123.h>
#include <out123.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "core/render.h"
#include "output/speech/audio_mp3_decoder.h"
#include "core/path_text.h"
#include "core/platform_program_file.h"

namespace tamsel {

namespace {

// This name appears both in decoder failures and in the no-audio message.
constexpr const char* ANNOUNCEMENT_SOUND = "the announcement's sound";

struct DeleteOutput {
  void operator()(out123_handle* output) const { out123_del(output); }
};
using OutputHandle = std::unique_ptr<out123_handle, DeleteOutput>;

std::runtime_error output_failure(const std::string& what, out123_handle* output) {
  return std::runtime_error(what + ": " + out123_strerror(output));
}

// The device, opened with the first samples and started again whenever
// their format changes.
class Output {
 public:
  // Both arguments are kept as references, so an Output must not outlive the player's settings and
  // callback; play_pieces keeps it local to one call.
  Output(const AudioOutput& settings, const std::function<void()>& on_first_samples)
      : settings_(settings), on_first_samples_(on_first_samples) {}

  // This is true once the device has opened. open() resets output_ when opening fails, so a failed
  // open does not count.
  bool played_any() const { return output_ != nullptr; }

  void play(const PcmFormat& format, std::span<const unsigned char> samples) {
    // Empty blocks, which come when only the format changed, neither open the device nor restart
    // it.
    if (samples.empty()) return;
    if (!output_) open();
    // started_ begins with rate 0, so the first block always starts the device. For example, a
    // later block at 22050 Hz after 24000 Hz drains, stops and restarts the device at 22050 Hz.
    if (format.rate != started_.rate || format.channels != started_.channels || format.encoding != started_.encoding)
      start(format);
    // The callback runs once, after the device has started and before the first bytes are written.
    if (first_ && on_first_samples_) on_first_samples_();
    first_ = false;
    // out123 takes a mutable buffer but only reads it, and may take part of it at a time.
    auto* data = const_cast<unsigned char*>(samples.data());
    // out123_play may accept only part of the data, so the loop writes until every byte has been
    // taken. A return of zero means nothing more can be written.
    for (std::size_t done = 0; done < samples.size();) {
      const std::size_t taken = out123_play(output_.get(), data + done, samples.size() - done);
      if (taken == 0) throw output_failure("the audio output stopped", output_.get());
      done += taken;
    }
  }

  // Returns once the sound has reached the device.
  void drain() {
    if (output_) out123_drain(output_.get());
  }

  void drop() {
    if (output_) out123_drop(output_.get());
  }

 private:
  void open() {
    output_.reset(out123_new());
    if (!output_) throw std::runtime_error("cannot start the audio output");
    // Failures come back to the caller, not onto standard error.
    out123_param_int(output_.get(), OUT123_FLAGS, OUT123_QUIET);
    // out123 looks for its output modules from the program's folder on (an
    // installation that bundles them) before its own built-in folder.
    const std::string program_folder_text = path_text(program_folder());
    if (!program_folder_text.empty()) out123_param_string(output_.get(), OUT123_BINDIR, program_folder_text.c_str());
    // An empty device is passed as null, which selects the module's default device.
    const std::string module = settings_.module.empty() ? platform_audio_modules() : settings_.module;
    const char* device = settings_.device.empty() ? nullptr : settings_.device.c_str();
    if (out123_open(output_.get(), module.c_str(), device) != OUT123_OK) {
      // The message is built before the reset because out123_strerror reads the handle.
      const std::runtime_error failure = output_failure("cannot open the audio output " + quoted_form(module), output_.get());
      output_.reset();
      throw failure;
    }
  }

  void start(const PcmFormat& format) {
    // A rate of 0 means the device was never started. Otherwise the queued sound is played out in
    // the old format before the stop.
    if (started_.rate != 0) {
      out123_drain(output_.get());
      out123_stop(output_.get());
    }
    if (out123_start(output_.get(), format.rate, format.channels, format.encoding) != OUT123_OK)
      throw output_failure("the audio output refuses " + text_form(Json(format.rate)) + " Hz", output_.get());
    started_ = format;
  }

  const AudioOutput& settings_;
  const std::function<void()>& on_first_samples_;
  OutputHandle output_;
  PcmFormat started_;
  bool first_ = true;
};

// This is a view over the string's bytes without a copy, valid only while the piece lives.
std::span<const unsigned char> bytes_of(const std::string& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The result is a comma-separated list of modules for out123 to try in turn.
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

void Out123Player::play(SoundStream& sound) {
  // A stopped stream that played nothing returns quietly; only an unstopped stream without audio
  // counts as a failure.
  if (!play_pieces(sound, ANNOUNCEMENT_SOUND) && !sound.stopped())
    throw std::runtime_error(std::string("no audio in ") + ANNOUNCEMENT_SOUND);
}

bool Out123Player::play_pieces(SoundStream& sound, const std::string& name) {
  Output output(output_, on_first_samples_);
  std::optional<Mp3Decoder> decoder;
  while (const std::optional<SoundPiece> piece = sound.next()) {
    switch (piece->kind) {
      case SoundPiece::Kind::restart:
        // The next MP3 piece creates a fresh decoder, so bytes from another voice never continue
        // the old stream.
        decoder.reset();
        break;
      case SoundPiece::Kind::samples:
        // Sample pieces are always mono 16-bit, so their format is built here. For example, 22050
        // Hz gives {22050, 1, signed 16}.
        output.play({piece->sample_rate, 1, MPG123_ENC_SIGNED_16}, bytes_of(piece->bytes));
        break;
      case SoundPiece::Kind::mp3:
        // Empty MP3 pieces are skipped, so they never create a decoder.
        if (piece->bytes.empty()) break;
        if (!decoder) decoder.emplace(name);
        decoder->feed(piece->bytes);
        // Each feed is followed by playing every block decodable so far. next() returns nothing
        // once mpg123 needs more bytes, and the loop then goes back to the stream.
        while (const auto block = decoder->next()) {
          // The stop is checked between blocks, so a skip does not wait for the buffered MP3 data
          // to finish decoding.
          if (sound.stopped()) break;
          output.play(decoder->format(), *block);
        }
        break;
    }
  }
  // A stopped sound drops what the device holds. Otherwise drain() makes the call return only
  // after the sound has reached the device.
  if (sound.stopped()) {
    output.drop();
    return output.played_any();
  }
  output.drain();
  return output.played_any();
}

}  // namespace tamsel
