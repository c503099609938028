#pragma once
// The arithmetic behind the spoken speed in miles per hour.
#include <string>

namespace tamsel {

inline constexpr double KMH_TO_MPH = 0.621371;

// The nearest tenth, judged on the exact value of `value`; an exact tie goes
// to the even tenth. Infinities and nan stay as they are.
double round_to_tenth_half_even(double value);

// The general number format with six significant digits: 36.0 -> "36", 15.5 -> "15.5".
std::string format_general(double value);

}  // namespace tamsel
