/*
 * Small UTF-8 text helpers that walk the text one unit at a time with read_utf8_unit. Because they
 * share that walk, an invalid byte counts as one character, is never taken for white space, and
 * the counts and cuts agree with each other.
 */
#include "core/text.h"

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace tamsel {

bool is_white_space(char32_t code_point) {
  // These separators are tested before the ICU White_Space property.
  if (code_point >= 0x1C && code_point <= 0x1F) return true;
  return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

std::string trim_white_space(std::string_view text) {
  // begin stays at text.size() until the first unit that is not white space; end moves past each
  // such unit. For " a ", begin is 1 and end is 2, so the result is "a".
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
  // An empty or all-white text never moves begin and end, so it gives "".
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += read_utf8_unit(text, pos).size;
  return count;
}

std::string_view first_characters(std::string_view text, std::size_t max_characters) {
  std::size_t pos = 0;
  // The loop stops on a unit boundary, so a sequence is never split; a max_characters of 0 gives
  // "".
  for (std::size_t taken = 0; pos < text.size() && taken < max_characters; ++taken) {
    pos += read_utf8_unit(text, pos).size;
  }
  return text.substr(0, pos);
}

std::string cut_for_display(std::string_view text, std::size_t max_characters) {
  const std::string_view kept = first_characters(text, max_characters);
  if (kept.size() == text.size()) return std::string(text);
  // The count is taken over the rest of the text. For 10005 characters with the limit 10000, the
  // tail reads " … [5 more characters]".
  return std::string(kept) + " \xE2\x80\xA6 [" + std::to_string(character_count(text.substr(kept.size()))) +
         " more characters]";
}

}  // namespace tamsel
