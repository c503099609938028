#pragma once
// Turns the byte blocks of one connection into UTF-8 text. A character whose
// bytes are split between two reads is held back until its last byte comes,
// so a reply is never rejected just because of where a read ended.
#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel {

class ReplyDecoder {
 public:
  // The complete characters that `block` finishes; throws HyperDeckError on
  // bytes that are not UTF-8.
  std::string decode(std::string_view block);

  // Throws HyperDeckError when the last block stopped inside a character.
  void finish() const;

 private:
  std::string pending_;
};

// The number of characters of a UTF-8 text.
std::size_t character_count(std::string_view text);

}  // namespace tamsel
