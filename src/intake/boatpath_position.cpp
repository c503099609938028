/*
 * Turns the loosely typed "position" of a boatpath_position payload into a double and tests it
 * against the course-entry range. Numbers and booleans convert directly. A text is trimmed and
 * read as a number literal; failing that, it is matched against the nan and inf spellings.
 */
#include "intake/boatpath_position.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <string_view>

#include "core/literal_reader.h"
#include "core/text.h"

namespace tamsel {

namespace {

// nan, inf and infinity in any letter case, after an optional sign.
std::optional<double> special_value(std::string_view text) {
  bool negative = false;
  // The sign is taken off before the word is compared, so "-INF" gives negative infinity.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string word(text);
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  double value = 0.0;
  if (word == "nan") {
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (word == "inf" || word == "infinity") {
    value = std::numeric_limits<double>::infinity();
  } else {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<double> text_value(const std::string& text) {
  const std::string trimmed = trim_white_space(text);
  if (const std::optional<Json> number = read_number_literal(trimmed)) return number->get<double>();
  return special_value(trimmed);
}

}  // namespace

std::optional<double> position_value(const Json& position) {
  if (position.is_number()) return position.get<double>();
  // true becomes 1.0, which lies above -52, so outside_course_entry later drops it.
  if (position.is_boolean()) return position.get<bool>() ? 1.0 : 0.0;
  if (position.is_string()) return text_value(position.get<std::string>());
  return std::nullopt;
}

bool outside_course_entry(double position) {
  // Comparisons with NaN are false, so NaN counts as inside; -56 and -52 are inside, while -57 is
  // outside.
  return position < COURSE_ENTRY_FIRST || position > COURSE_ENTRY_LAST;
}

}  // namespace tamsel
