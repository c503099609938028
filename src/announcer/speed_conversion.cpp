#include "announcer/speed_conversion.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tamsel {

namespace {

// Every double has a finite decimal expansion: at most 309 integer digits and
// 1074 fractional ones (the smallest subnormal is 2^-1074).
constexpr int EXACT_FRACTION_DIGITS = 1074;

// Adds one to the last digit of a string of decimal digits.
void increment_digits(std::string& digits) {
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    if (*digit != '9') {
      ++*digit;
      return;
    }
    *digit = '0';
  }
  digits.insert(digits.begin(), '1');
}

// True when the digits after the tenths lie above one half of a tenth, or
// exactly at one half and the tenths digit is odd.
bool rounds_up(std::string_view rest, char tenths_digit) {
  if (rest.empty() || rest.front() < '5') return false;
  if (rest.front() > '5') return true;
  const bool exactly_half = rest.find_first_not_of('0', 1) == std::string_view::npos;
  return !exactly_half || (tenths_digit - '0') % 2 == 1;
}

}  // namespace

double round_to_tenth_half_even(double value) {
  if (!std::isfinite(value)) return value;
  std::array<char, 1500> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     std::chars_format::fixed, EXACT_FRACTION_DIGITS);
  std::string_view exact(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  const bool negative = exact.front() == '-';
  if (negative) exact.remove_prefix(1);

  const std::size_t point = exact.find('.');
  std::string tenths(exact.substr(0, point));  // the value in tenths, as digits
  tenths += exact[point + 1];
  if (rounds_up(exact.substr(point + 2), tenths.back())) increment_digits(tenths);

  std::string rounded = negative ? "-" : "";
  rounded.append(tenths, 0, tenths.size() - 1);
  rounded += '.';
  rounded += tenths.back();
  double result = 0.0;
  std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
  return result;
}

std::string format_general(double value) {
  std::array<char, 32> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     std::chars_format::general, 6);
  return std::string(buffer.data(), written.ptr);
}

}  // namespace tamsel
