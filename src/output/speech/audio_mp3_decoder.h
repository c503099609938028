#pragma once
// MP3 audio decoded block by block into 16-bit signed samples: a stream fed
// piece by piece as it arrives.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct mpg123_handle_struct;

namespace tamsel {

struct PcmFormat {
  long rate = 0;
  int channels = 0;
  int encoding = 0;  // an mpg123 encoding code: always 16-bit signed

  std::size_t frame_bytes() const { return static_cast<std::size_t>(channels) * 2; }
};

class Mp3Decoder {
 public:
  // A stream that feed() fills; `name` says what it is in failures.
  explicit Mp3Decoder(std::string name);
  ~Mp3Decoder();
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  // The format of the samples that next() returns; it may change between blocks.
  const PcmFormat& format() const { return format_; }

  // The next block of samples (possibly empty when only the format changed),
  // or nothing at the end of the file or of the bytes fed so far. Throws
  // when the stream is broken.
  std::optional<std::span<const unsigned char>> next();

  // More bytes of a fed stream.
  void feed(std::string_view bytes);

 private:
  struct Close {
    void operator()(mpg123_handle_struct* handle) const;
  };
  void start();

  std::string name_;
  std::unique_ptr<mpg123_handle_struct, Close> handle_;
  std::vector<unsigned char> buffer_;
  PcmFormat format_;
  bool ended_ = false;
};

}  // namespace tamsel
