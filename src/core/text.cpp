#include "core/text.h"

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace tamsel {

bool is_white_space(char32_t code_point) {
  if (code_point >= 0x1C && code_point <= 0x1F) return true;
  return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = read_utf8_unit(text, pos);
    if (!unit.valid || !is_white_space(unit.code_point)) {
      if (begin == text.size()) begin = pos;
      end = pos + unit.size;
    }
    pos += unit.size;
  }
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

}  // namespace tamsel
