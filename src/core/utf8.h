#pragma once
#include <string>
#include <string_view>

namespace tamsel {

// One code point, or one byte that does not start a valid UTF-8 sequence.
struct Utf8Unit {
  char32_t code_point;
  bool valid;       // false: code_point holds the offending byte
  std::size_t size; // bytes taken from the input
};

// True for the bytes 10xxxxxx, which go on a sequence that an earlier byte started.
constexpr bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// Reads the unit that starts at `pos` of `text` (pos < text.size()).
Utf8Unit read_utf8_unit(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `code_point` to `out`.
void append_utf8(std::string& out, char32_t code_point);

// The byte offset of the first invalid sequence, or npos when the text is valid UTF-8.
std::size_t find_invalid_utf8(std::string_view text);

}  // namespace tamsel
