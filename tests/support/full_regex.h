#pragma once
// A matcher for a whole text and an ECMAScript regular expression, the same
// on every platform: GoogleTest's own regex matchers take POSIX extended
// expressions on Linux but only a far smaller syntax on Windows.
#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace tamsel::testing {

MATCHER_P(MatchesFullRegex, pattern, "matches the regular expression " + ::testing::PrintToString(std::string(pattern))) {
  return std::regex_match(std::string(arg), std::regex(pattern));
}

}  // namespace tamsel::testing
