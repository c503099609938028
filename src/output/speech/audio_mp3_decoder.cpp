/*
 * Decodes MP3 bytes that arrive piece by piece into blocks of 16-bit signed samples using
 * libmpg123. The constructor creates the handle through start(), which limits the output formats
 * and sizes the block buffer, and then opens the handle in feed mode. After that, feed() pushes
 * bytes in and next() pulls decoded blocks until mpg123 needs more bytes or reports the end.
 * format_ is refreshed whenever mpg123 announces a new format, so callers read format() after each
 * next().
 */
#include "output/speech/audio_mp3_decoder.h"

#include <mpg123.h>

#include <stdexcept>
#include <string>

namespace tamsel {

namespace {

// The message ends with the handle's last error text, so it is built while the handle still
// exists.
std::runtime_error decoder_failure(const std::string& what, mpg123_handle* handle) {
  return std::runtime_error(what + ": " + mpg123_strerror(handle));
}

// Every rate in 16-bit signed samples, which every output module accepts.
void ask_for_16_bit_samples(mpg123_handle* handle) {
  // All formats are cleared first, so only the ones allowed below remain: each supported rate,
  // mono or stereo, and always 16-bit signed.
  mpg123_format_none(handle);
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
}

}  // namespace

// The stream is closed before the handle is freed.
void Mp3Decoder::Close::operator()(mpg123_handle_struct* handle) const {
  mpg123_close(handle);
  mpg123_delete(handle);
}

Mp3Decoder::Mp3Decoder(std::string name) : name_(std::move(name)) {
  start();
  if (mpg123_open_feed(handle_.get()) != MPG123_OK) throw decoder_failure("cannot decode " + name_, handle_.get());
}

void Mp3Decoder::start() {
  int error = MPG123_OK;
  handle_.reset(mpg123_new(nullptr, &error));
  if (!handle_) throw std::runtime_error(std::string("cannot start the MP3 decoder: ") + mpg123_plain_strerror(error));
  // Failures come back to the caller, not onto standard error.
  mpg123_param(handle_.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.);
  ask_for_16_bit_samples(handle_.get());
  // mpg123_outblock gives the largest block one read can produce, so a single next() never needs a
  // bigger buffer.
  buffer_.resize(mpg123_outblock(handle_.get()));
}

void Mp3Decoder::feed(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (mpg123_feed(handle_.get(), data, bytes.size()) != MPG123_OK)
    throw decoder_failure("cannot decode " + name_, handle_.get());
}

Mp3Decoder::~Mp3Decoder() = default;

// The returned span points into buffer_, so it is valid only until the next call.
std::optional<std::span<const unsigned char>> Mp3Decoder::next() {
  if (ended_) return std::nullopt;
  std::size_t decoded = 0;
  const int result = mpg123_read(handle_.get(), buffer_.data(), buffer_.size(), &decoded);
  switch (result) {
    case MPG123_OK:
      break;
    case MPG123_NEW_FORMAT:
      // The format is stored before the block is returned, so format() already describes it.
      mpg123_getformat(handle_.get(), &format_.rate, &format_.channels, &format_.encoding);
      break;
    case MPG123_NEED_MORE:
      // A fed stream: the rest has not arrived yet.
      if (decoded == 0) return std::nullopt;
      break;
    case MPG123_DONE:
      // The last block may come with the end.
      ended_ = true;
      // ended_ makes every later call return nothing without reading from mpg123 again.
      if (decoded == 0) return std::nullopt;
      break;
    default:
      throw decoder_failure("cannot decode " + name_, handle_.get());
  }
  return std::span<const unsigned char>(buffer_.data(), decoded);
}

}  // namespace tamsel
