#include "core/utf8.h"

namespace tamsel {

Utf8Unit read_utf8_unit(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80U) return {lead, true, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2, value = lead & 0x1FU, minimum = 0x80;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3, value = lead & 0x0FU, minimum = 0x800;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4, value = lead & 0x07U, minimum = 0x10000;
  } else {
    return {lead, false, 1};
  }
  if (pos + length > text.size()) return {lead, false, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_utf8_continuation(text[pos + i])) return {lead, false, 1};
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    value = (value << 6) | (byte & 0x3FU);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {lead, false, 1};
  }
  return {value, true, length};
}

void append_utf8(std::string& out, char32_t code_point) {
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
