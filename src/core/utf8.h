#pragma once
#include <cstddef>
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

// How many bytes the sequence that `lead` starts takes (1 to 4), or 0 when
// no valid sequence starts with it.
constexpr std::size_t utf8_sequence_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80U) return 1;
  if (byte >= 0xC2U && byte <= 0xDFU) return 2;
  if (byte >= 0xE0U && byte <= 0xEFU) return 3;
  if (byte >= 0xF0U && byte <= 0xF4U) return 4;
  return 0;
}

// Reads the unit that starts at `pos` of `text` (pos < text.size()).
Utf8Unit read_utf8_unit(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `code_point` to `out`.
void append_utf8(std::string& out, char32_t code_point);

// The byte offset of the first invalid sequence, or npos when the text is valid UTF-8.
std::size_t find_invalid_utf8(std::string_view text);

}  // namespace tamsel
