#include "output/speech/voice_mp3_file.h"
#include "core/path_text.h"

#include <stdexcept>

namespace tamsel {

void Mp3FileWriter::open() {
  if (file_.is_open()) return;
  file_.open(path_, std::ios::binary | std::ios::trunc);
  if (!file_) fail();
}

void Mp3FileWriter::mp3(std::string_view bytes) {
  open();
  write(bytes);
}

void Mp3FileWriter::samples(std::span<const short> samples, int sample_rate) {
  open();
  if (encoder_ && encoder_->sample_rate() != sample_rate) throw std::runtime_error("the voice changed its sample rate");
  if (!encoder_) encoder_.emplace(sample_rate);
  write(encoder_->encode(samples));
}

void Mp3FileWriter::finish() {
  if (!file_.is_open()) return;
  if (encoder_) {
    write(encoder_->finish());
    // The first frame was left empty for the Info tag, which is known only now.
    const std::string tag = encoder_->info_tag();
    file_.seekp(0);
    write(tag);
    encoder_.reset();
  }
  file_.close();
  if (!file_) fail();
}

void Mp3FileWriter::restart() {
  encoder_.reset();
  if (!file_.is_open()) return;
  file_.close();
  open();
}

void Mp3FileWriter::write(std::string_view bytes) {
  file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // On disk as it comes: what was heard is in the file even if the voice breaks off.
  file_.flush();
  if (!file_) fail();
}

void Mp3FileWriter::fail() const { throw std::runtime_error("cannot write the announcement file " + path_text(path_)); }

}  // namespace tamsel
