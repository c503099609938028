/*
 * Trims the text, reads it as a number literal and gives its value as a double; none for anything
 * else.
 */
#include "results/decimal_text.h"

#include <string>

#include "core/literal_reader.h"
#include "core/text.h"

namespace tamsel {

std::optional<double> read_decimal_text(std::string_view text) {
  const std::optional<Json> number = read_number_literal(trim_white_space(text));
  if (!number) return std::nullopt;
  return number->get<double>();
}

}  // namespace tamsel
