/*
 * Decodes and encodes UTF-8 by hand. read_utf8_unit checks one sequence at a time: its lead byte
 * through utf8_sequence_length, its continuation bytes, overlong forms, surrogates and the
 * U+10FFFF ceiling. Any failure yields the lead byte alone as invalid with size 1, so a caller
 * steps one byte and tries again from the next. find_invalid_utf8 walks a text this way, and
 * append_utf8 writes the opposite direction.
 */
#include "core/utf8.h"

#include <array>

namespace tamsel {

Utf8Unit read_utf8_unit(std::string_view text, std::size_t pos) {
  // pos must be inside the text; it is not checked before this read.
  const auto lead = static_cast<unsigned char>(text[pos]);
  // The lead's own bits and the smallest code point of each length (a
  // smaller one written longer is not UTF-8).
  constexpr std::array<char32_t, 5> lead_bits = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr std::array<char32_t, 5> minimum_of = {0, 0, 0x80, 0x800, 0x10000};
  const std::size_t length = utf8_sequence_length(text[pos]);
  // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF start no sequence.
  if (length == 0) return {lead, false, 1};
  if (length == 1) return {lead, true, 1};
  // For C3 A9: the length is 2, 0xC3 & 0x1F gives 0x03, and (0x03 << 6) | 0x29 gives U+00E9.
  char32_t value = lead & lead_bits[length];
  const char32_t minimum = minimum_of[length];
  // A sequence cut off by the end of the text is invalid at its lead byte.
  if (pos + length > text.size()) return {lead, false, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_utf8_continuation(text[pos + i])) return {lead, false, 1};
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    value = (value << 6) | (byte & 0x3FU);
  }
  // E0 80 80 gives 0, below 0x800, which is overlong; F4 90 80 80 gives 0x110000, above the
  // ceiling; ED A0 80 gives 0xD800, a surrogate. All three are refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {lead, false, 1};
  }
  return {value, true, length};
}

void append_utf8(std::string& out, char32_t code_point) {
  // The length is chosen by thresholds; U+00E9 is below 0x800 and becomes C3 A9.
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::size_t find_invalid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = read_utf8_unit(text, pos);
    if (!unit.valid) return pos;
    pos += unit.size;
  }
  return std::string_view::npos;
}

}  // namespace tamsel
